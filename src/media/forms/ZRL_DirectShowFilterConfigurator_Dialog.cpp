#include "media/forms/ZRL_DirectShowFilterConfigurator_Dialog.h"

#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/forms/ZRL_ElementSettings_DLG.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace marlith {

QPointer<TForm_StandardDLG_DSFilterConfigurator> Form_StandardDLG_DSFilterConfigurator;

namespace {

TZRL_FilterCatalogue* CatalogueOrManagers(TZRL_FilterCatalogue* Catalogue) {
    if (Catalogue)
        return Catalogue;
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    return m ? &m->Catalogue() : nullptr;
}

} // namespace

TForm_StandardDLG_DSFilterConfigurator::TForm_StandardDLG_DSFilterConfigurator(
    QWidget* Owner, TZRL_FilterCatalogue* Catalogue)
    : TForm_StandardDLG(QStringLiteral("Form_StandardDLG_DSFilterConfigurator"), Owner) {
    setWindowTitle(QStringLiteral("Select and configurate filter"));
    auto* layout = new QVBoxLayout(Panel_All_Settings);
    GroupBox_Select_Category = new QGroupBox(QStringLiteral("Category"), Panel_All_Settings);
    GroupBox_Select_Category->setObjectName(QStringLiteral("GroupBox_Select_Category"));
    ComboBox_Category = new QComboBox(GroupBox_Select_Category);
    ComboBox_Category->setObjectName(QStringLiteral("ComboBox_Category"));
    ComboBox_Category->setPlaceholderText(QStringLiteral("1. Select Category"));
    (new QVBoxLayout(GroupBox_Select_Category))->addWidget(ComboBox_Category);
    GroupBox_CategoryFilter = new QGroupBox(QStringLiteral("Filter"), Panel_All_Settings);
    GroupBox_CategoryFilter->setObjectName(QStringLiteral("GroupBox_CategoryFilter"));
    ComboBox_Filter = new QComboBox(GroupBox_CategoryFilter);
    ComboBox_Filter->setObjectName(QStringLiteral("ComboBox_Filter"));
    ComboBox_Filter->setPlaceholderText(QStringLiteral("2. Select Filter"));
    (new QVBoxLayout(GroupBox_CategoryFilter))->addWidget(ComboBox_Filter);
    GroupBox_CurrentFilterConfiguration =
        new QGroupBox(QStringLiteral("Filter configuration"), Panel_All_Settings);
    GroupBox_CurrentFilterConfiguration->setObjectName(QStringLiteral("GroupBox_CurrentFilterConfiguration"));
    auto* buttons = new QHBoxLayout(GroupBox_CurrentFilterConfiguration);
    Button_Configurate_Filter =
        new QPushButton(QStringLiteral("Configurate filter"), GroupBox_CurrentFilterConfiguration);
    Button_Configurate_Filter->setObjectName(QStringLiteral("Button_Configurate_Filter"));
    Button_Configurate_Pins =
        new QPushButton(QStringLiteral("Configurate filter"), GroupBox_CurrentFilterConfiguration);
    Button_Configurate_Pins->setObjectName(QStringLiteral("Button_Configurate_Pins"));
    buttons->addWidget(Button_Configurate_Filter);
    buttons->addWidget(Button_Configurate_Pins);
    layout->addWidget(GroupBox_Select_Category);
    layout->addWidget(GroupBox_CategoryFilter);
    layout->addWidget(GroupBox_CurrentFilterConfiguration);
    layout->addStretch(1);
    resize(420, 260);

    if (TZRL_FilterCatalogue* c = CatalogueOrManagers(Catalogue))
        FSysDevEnum = std::make_unique<TZRL_SysDevEnum>(CLSID_LegacyAmFilterCategory, *c);
    // Created without a description: it tells nobody of its changes.
    FFilterConfigurator = std::make_unique<TZRL_DShowFilterConfiguration>(nullptr);

    connect(ComboBox_Category, &QComboBox::currentIndexChanged, this, [this] { ComboBox_CategoryChange(); });
    connect(ComboBox_Filter, &QComboBox::currentIndexChanged, this, [this] { ComboBox_FilterChange(); });
    connect(Button_Configurate_Filter, &QPushButton::clicked, this,
            [this] { Button_Configurate_FilterClick(); });
    connect(Button_Configurate_Pins, &QPushButton::clicked, this, [this] { Button_Configurate_PinsClick(); });
}

TForm_StandardDLG_DSFilterConfigurator::~TForm_StandardDLG_DSFilterConfigurator() = default;

int32_t TForm_StandardDLG_DSFilterConfigurator::CategoryIndex() const {
    return FFilterConfigurator->CategoryIndex();
}
int32_t TForm_StandardDLG_DSFilterConfigurator::FilterIndex() const {
    return FFilterConfigurator->FilterIndex();
}

bool TForm_StandardDLG_DSFilterConfigurator::Execute(TZRL_DShowFilterConfiguration* _FilterConfigurator,
                                                     QWidget* Owner) {
    if (!Form_StandardDLG_DSFilterConfigurator)
        Form_StandardDLG_DSFilterConfigurator =
            new TForm_StandardDLG_DSFilterConfigurator(Owner ? Owner->window() : nullptr);
    TForm_StandardDLG_DSFilterConfigurator* dialog = Form_StandardDLG_DSFilterConfigurator;
    if (_FilterConfigurator)
        dialog->FFilterConfigurator->CopyDataFrom(_FilterConfigurator);
    dialog->FillCategories();
    const bool ok = dialog->ShowModal() == mrOk;
    if (ok && _FilterConfigurator)
        _FilterConfigurator->CopyDataFrom(dialog->FFilterConfigurator.get());
    return ok;
}

void TForm_StandardDLG_DSFilterConfigurator::FillCategories() {
    FFilling = true;
    ComboBox_Category->clear();
    if (FSysDevEnum)
        for (int32_t i = 0; i < FSysDevEnum->CountCategories(); ++i)
            ComboBox_Category->addItem(FSysDevEnum->CategoryName(i));
    FFilling = false;
    UpdateDisplay();
}

void TForm_StandardDLG_DSFilterConfigurator::UpdateDisplay() {
    FFilling = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FFilling};
    const int32_t category = CategoryIndex();
    if (category < 0 || !FSysDevEnum) {
        ComboBox_Filter->clear();
        return;
    }
    if (ComboBox_Category->currentIndex() != category || Needs_RebuildFilterList) {
        Needs_RebuildFilterList = false;
        ComboBox_Category->setCurrentIndex(category);
        ComboBox_Filter->clear();
        FSysDevEnum->SelectIndexCategory(category);
        // A name seen before in the category gets a running mark: the
        // second " (1)", the third " (2)".
        std::map<QString, int> seen;
        for (int32_t i = 0; i < FSysDevEnum->CountFilters(); ++i) {
            const QString name = FSysDevEnum->FilterName(i);
            const int n = seen[name.toCaseFolded()]++;
            ComboBox_Filter->addItem(
                QString::number(i) + QStringLiteral(".  ") + name +
                (n > 0 ? QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') : QString()));
        }
    }
    const int32_t filter = FilterIndex();
    if (filter >= 0 && filter < ComboBox_Filter->count() &&
        (ComboBox_Filter->currentIndex() != filter || Needs_UpdateCurrentFilter)) {
        Needs_UpdateCurrentFilter = false;
        ComboBox_Filter->setCurrentIndex(filter);
    }
}

void TForm_StandardDLG_DSFilterConfigurator::SetCategoryIndex(int32_t Value) {
    if (Value == CategoryIndex())
        return;
    FFilterConfigurator->SetCategoryIndex(Value);
    FFilterConfigurator->SetCategoryName(Value < 0 || !FSysDevEnum || Value >= FSysDevEnum->CountCategories()
                                             ? QString()
                                             : FSysDevEnum->CategoryName(Value));
    UpdateDisplay();
}

void TForm_StandardDLG_DSFilterConfigurator::SetFilterIndex(int32_t Value) {
    if (Value == FilterIndex())
        return;
    FFilterConfigurator->SetFilterIndex(Value);
    if (Value < 0 || !FSysDevEnum || Value >= FSysDevEnum->CountFilters()) {
        FFilterConfigurator->SetFilterName(QString());
        FFilterConfigurator->SetFilterNameDescr(QString());
    } else {
        FFilterConfigurator->SetFilterName(FSysDevEnum->FilterName(Value));
        FFilterConfigurator->SetFilterNameDescr(ComboBox_Filter->itemText(Value));
    }
    UpdateDisplay();
}

void TForm_StandardDLG_DSFilterConfigurator::ComboBox_CategoryChange() {
    if (FFilling || ComboBox_Category->currentIndex() == CategoryIndex())
        return;
    Needs_RebuildFilterList = true;
    SetCategoryIndex(ComboBox_Category->currentIndex());
}

void TForm_StandardDLG_DSFilterConfigurator::ComboBox_FilterChange() {
    if (FFilling || ComboBox_Filter->currentIndex() == FilterIndex())
        return;
    Needs_UpdateCurrentFilter = true;
    SetFilterIndex(ComboBox_Filter->currentIndex());
}

void TForm_StandardDLG_DSFilterConfigurator::Button_Configurate_FilterClick() {
    TZRL_DShowFilterConfiguration* c = FFilterConfigurator.get();
    if (!FSysDevEnum || c->FilterIndex() < 0 || c->FilterName().isEmpty() || c->CategoryIndex() < 0 ||
        c->CategoryName().isEmpty())
        return;
    // The stored names must still be found at the stored places (elements
    // may have come or gone since the choice).
    if (c->CategoryIndex() >= FSysDevEnum->CountCategories() ||
        !TextEquals(FSysDevEnum->CategoryName(c->CategoryIndex()), c->CategoryName()))
        return;
    FSysDevEnum->SelectIndexCategory(c->CategoryIndex());
    if (!FSysDevEnum->ValidIndex(c->FilterIndex()) ||
        !TextEquals(FSysDevEnum->FilterName(c->FilterIndex()), c->FilterName()))
        return;
    gst::TElementPtr filter = FSysDevEnum->GetBaseFilter(c->FilterIndex());
    if (filter)
        TForm_ZRL_ElementSettingsDLG::Execute(filter, this);
}

void TForm_StandardDLG_DSFilterConfigurator::Button_Configurate_PinsClick() {
    FFilterConfigurator->ReadPropertysFromFilter();
}

} // namespace marlith

#include "moc_ZRL_DirectShowFilterConfigurator_Dialog.cpp"
