#pragma once
// The column type texts of every CREATE TABLE and ALTER TABLE statement.
// A column is always defined as its name, one blank and the type text.

#include <QString>

inline QString GetTextDataTypeDefinition() { return QStringLiteral("WideChar"); }
inline QString GetMemoDataTypeDefinition() { return QStringLiteral("Text"); }
inline QString GetAutoIncDataTypeDefinition() { return QStringLiteral("Integer Primary Key"); }
inline QString GetBooleanDataTypeDefinition() { return QStringLiteral("Bit"); }
inline QString GetBlobDataTypeDefinition() { return QStringLiteral("Blob"); }
