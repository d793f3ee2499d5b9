#pragma once

// The configurator: the operator picks any element of the system, first a
// category, then an element of it, and may open the element's settings. One
// dialog serves the whole program and keeps the last choice between uses.

#include "ui/forms/Standard_DLG.h"

#include <QPointer>
#include <memory>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace marlith {

class TZRL_DShowFilterConfiguration;
class TZRL_FilterCatalogue;
class TZRL_SysDevEnum;

class TForm_StandardDLG_DSFilterConfigurator : public TForm_StandardDLG {
    Q_OBJECT
public:
    // Catalogue: where the categories and elements come from (the manager's
    // when nullptr).
    explicit TForm_StandardDLG_DSFilterConfigurator(QWidget* Owner = nullptr,
                                                    TZRL_FilterCatalogue* Catalogue = nullptr);
    ~TForm_StandardDLG_DSFilterConfigurator() override;

    // Shows the program's dialog modally (made on first use, owned by
    // Owner's window) for the configuration; true when left with OK, which
    // copies the choice into the configuration. Without a configuration
    // the dialog shows its last choice.
    static bool Execute(TZRL_DShowFilterConfiguration* _FilterConfigurator, QWidget* Owner = nullptr);

    TZRL_DShowFilterConfiguration* FilterConfigurator() const { return FFilterConfigurator.get(); }
    int32_t CategoryIndex() const;
    int32_t FilterIndex() const;
    void SetCategoryIndex(int32_t Value);
    void SetFilterIndex(int32_t Value);

    void FillCategories();
    void UpdateDisplay();
    void ComboBox_CategoryChange();
    void ComboBox_FilterChange();
    void Button_Configurate_FilterClick();
    void Button_Configurate_PinsClick();

    QGroupBox* GroupBox_Select_Category = nullptr;
    QComboBox* ComboBox_Category = nullptr;
    QGroupBox* GroupBox_CategoryFilter = nullptr;
    QComboBox* ComboBox_Filter = nullptr;
    QGroupBox* GroupBox_CurrentFilterConfiguration = nullptr;
    QPushButton* Button_Configurate_Filter = nullptr;
    QPushButton* Button_Configurate_Pins = nullptr;

private:
    std::unique_ptr<TZRL_DShowFilterConfiguration> FFilterConfigurator;
    std::unique_ptr<TZRL_SysDevEnum> FSysDevEnum;
    bool Needs_RebuildFilterList = false;
    bool Needs_UpdateCurrentFilter = false;
    bool FFilling = false;
};

// The program's one configurator; empty until first used.
extern QPointer<TForm_StandardDLG_DSFilterConfigurator> Form_StandardDLG_DSFilterConfigurator;

} // namespace marlith
