#pragma once

// What the TCP/IP server window and each TCP/IP client page share: the tabs
// "Data" (text to send with its append characters and history, and the log)
// and "Input commands" (the inputs preset frame), the settings of those
// controls and the way received text becomes remote commands.

#include "control/ZRL_RemoteCommands_Manager.h"

#include <QString>
#include <QWidget>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTreeView;

namespace marlith {

class TFrame_ZRL_CommandsInputsPreset;
class TZRL_RemoteCommand_InputsPreset;

// The characters the append list adds to sent text, by entry.
QString TCPIPAppendChars(int Index);
// The time in front of log and history lines ("hh:mm:ss").
QString TCPIPTimeText();

class TKTR_TCPIP_TextPages : public QWidget {
    Q_OBJECT
public:
    TKTR_TCPIP_TextPages(QWidget* Parent, TZRL_RemoteCommands_Manager* Manager, TRemoteCommandOrigin Origin);
    ~TKTR_TCPIP_TextPages() override;

    // Memo: at most 100 lines, an empty first line, then the newest entry.
    void AddLine(const QString& Text);
    // The line once more at the very top (overwritten by the next AddLine).
    void AddLineOnTop(const QString& Text);
    // The history entry of a sent text (time + "  " + text), at most 100.
    void AddHistory(const QString& SentText);
    QString AppendChars() const;

    // Runs one received line: through the preset, else as remote commands of
    // the front end. Answers "(OK) [text]" or "(unknown) [text]".
    QString RunReceivedText(const QString& Text);
    void ClearInputStrings();

    // The preset shown and matched (nullptr: none).
    // A preset deleted through another window counts as none.
    TZRL_RemoteCommand_InputsPreset* InputsPreset();
    // Makes Preset the current one; SaveOld writes the previous one first.
    void AssignInputsPreset(TZRL_RemoteCommand_InputsPreset* Preset, bool SaveOld);
    TZRL_RemoteCommands_Manager* Manager() const;

    // The settings of these controls (heights, tab, append entry) and the
    // column layout file of the preset list.
    void ReadLayoutSettings(const QString& Section);
    void WriteLayoutSettings(const QString& Section);
    void LoadColumns(const QString& FileName);
    void SaveColumns(const QString& FileName);

    QTabWidget* PageControl_Content = nullptr;
    QWidget* TabSheet_Data = nullptr;
    QWidget* TabSheet_InputCommands = nullptr;
    QSplitter* Splitter_Data = nullptr;
    QGroupBox* GroupBox_SendData = nullptr;
    QLineEdit* Edit_DataToSend = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox_AppendToSendData = nullptr;
    QListWidget* ListBox_DataToSend = nullptr;
    QGroupBox* GroupBox_Messages = nullptr;
    QPlainTextEdit* Memo_Log = nullptr;
    TFrame_ZRL_CommandsInputsPreset* Frame_ZRL_CommandsInputsPreset1 = nullptr;

Q_SIGNALS:
    // Enter or a double click in the text field.
    void SendRequested(const QString& Text);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void TrimLines();

    TZRL_RemoteCommands_Manager* FManager;
    TRemoteCommandOrigin FOrigin;
    TZRL_RemoteCommand_InputsPreset* FLocal_InputsPreset = nullptr;
    QString FLastProcessedInputString;
    QString FCurrentInputString;
};

} // namespace marlith
