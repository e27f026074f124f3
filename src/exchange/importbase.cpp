#include "exchange/importbase.h"

#include <algorithm>

#include "database/bulksession.h"
#include "database/texptable.h"
#include "database/tglostable.h"
#include "platform/prompts/prompts.h"
#include "workspace/atexit.h"
#include "workspace/expressionpaste.h"
#include "workspace/formeditmemo.h"
#include "workspace/formlanguagematchup.h"

namespace {

bool lessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

TBaseImport::TBaseImport(const QString& FileName) : FileName(FileName) {}

TBaseImport::~TBaseImport() = default;

TfrmLanguageMatchup& TBaseImport::MatchUp() {
    if (!matchUp_) matchUp_.reset(CreateForm<TfrmLanguageMatchup>(nullptr));
    return *matchUp_;
}

void TBaseImport::DoImport(QStringList& Selected, int ImportToGlosNum, const TImportStatusCallBack& Callback) {
    this->ImportToGlosNum = ImportToGlosNum;
    BeforeImport();
    std::sort(Selected.begin(), Selected.end(), lessNoCase);
    AbortRequested = false;
    while (!GetEofGlossaries() && !AbortRequested) {
        GlosName = GetGlosName();
        if (std::binary_search(Selected.cbegin(), Selected.cend(), GlosName, lessNoCase)) {
            if (Callback) Callback(GlosName, 0);
            Languages.Clear();
            LoadLanguages();
            SaveGlossary();
            ImportExpressions(Callback);
        }
        NextGlossary();
    }
    ShowErrors();
}

// One change for all the glossary's rows. What was saved stays when the run is
// stopped or fails part-way; a failing row's own change is undone by its post.
void TBaseImport::ImportExpressions(const TImportStatusCallBack& Callback) {
    TBulkSession session(*ExpTable);
    try {
        int n = 0;
        while (!GetEofExpressions() && !AbortRequested) {
            ++n;
            if (Callback) Callback(GlosName, n);
            Expressions.Clear();
            if (LoadExpressions()) SaveExpressions();
            NextExpression();
        }
    } catch (...) {
        try {
            if (ExpTable->DataSet->changing()) ExpTable->DataSet->cancel();  // the row that failed
            session.commit();
        } catch (...) {
            // The error under way is the one to report.
        }
        throw;
    }
    session.commit();
}

void TBaseImport::SaveGlossary() {
    TGlosTable glos;
    if (ImportToGlosNum == -1) {
        glos.SelectAll();
        glos.DataSet->append();
        glos.SetValue(QStringLiteral("cGlosName"), GlosName);
        for (int i = 1; i <= kLanguageSlots; ++i)
            if (TGlosTable::IsLanguageInUse(Languages[i])) glos.SetValue(SlotColumn("cLang", i), Languages[i]);
        glos.DataSet->post();
    } else {
        if (!glos.SelectOneGlos(ImportToGlosNum)) throw EImportError(QStringLiteral("Import To Glossary Not Found"));
        TfrmLanguageMatchup& matchUp = MatchUp();
        matchUp.TargetTable = &glos;
        for (int i = 1; i <= kLanguageSlots; ++i) matchUp.FromLanguages[size_t(i - 1)] = Languages[i];
        const int result = prompts::prompter().showModal(&matchUp);
        matchUp.TargetTable = nullptr;
        if (result != mrOk) throw EImportError(QStringLiteral("Import Aborted"));
        AddNewLanguages(glos, matchUp.Matches);
    }
    const int glosNum = int(glos.GetValue(QStringLiteral("iGlosNum")).toLongLong());

    ExpTable.reset();
    fills_.clear();
    ExpTable = std::make_unique<TExpTable>(glosNum);
    ExpTable->SelectAll();
    ExpTable->RaiseOnDuplicate = true;
    // This table object is the importer's own: nobody undoes its rows one by one.
    ExpTable->InUndo = true;
    // Which source entry fills which destination slot, settled once for all the rows.
    const auto fill = [this](int destSlot, int sourceSlot) {
        fills_.push_back({ExpTable->DataSet->findField(SlotColumn("cExp", destSlot)), sourceSlot});
    };
    if (ImportToGlosNum == -1) {
        for (int i = 1; i <= kLanguageSlots; ++i)
            if (TGlosTable::IsLanguageInUse(Languages[i])) fill(i, i);
    } else {
        for (const TLanguageMatch& m : MatchUp().Matches)
            if (m.HasSource()) fill(m.DestSlot, m.SourceSlot);
    }
}

void TBaseImport::SaveExpressions() {
    ExpTable->DataSet->append();
    // Texts go in as the source has them: the table stores an empty text as one blank.
    for (const TSlotFill& fill : fills_)
        if (fill.field) ExpTable->SetValue(*fill.field, Expressions[fill.source]);
    try {
        ExpTable->DataSet->post();
    } catch (const EDuplicatesNotAllowed&) {
        // An equal row is there already: this one is left out.
    }
}

void TBaseImport::ShowErrors() {
    if (Errors.isEmpty()) return;
    std::unique_ptr<TfrmEditMemo> own;
    TfrmEditMemo* memo = EditMemoWindow(own);
    memo->ViewerMode = true;
    TAtExit reset([memo] {
        memo->TheMemo->clear();
        memo->ViewerMode = false;
    });
    memo->TheMemo->setPlainText(Errors.join(QLatin1Char('\n')));
    prompts::prompter().showModal(memo);
}
