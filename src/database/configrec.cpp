/*
 * Defines the single settings record that is in force for the whole program.
 */
#include "database/configrec.h"

TConfigRec Configuration;
