#pragma once

// The message boxes shown while a TBoxRecorder exists, in order: their
// captions and texts. Each is answered with its first button (OK for an OK
// box), or with its default button (Yes for a question) when asked so; the
// hook found installed is put back at the end.

#include "core/MessageBox.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace marlith::test {

class TBoxRecorder {
public:
    enum class TAnswer { FirstButton, DefaultButton };

    explicit TBoxRecorder(TAnswer Answer = TAnswer::FirstButton) : FPrevious(GetMessageBoxHook()), FAnswer(Answer) {
        Current() = this;
        SetMessageBoxHook(&Record);
    }
    ~TBoxRecorder() {
        SetMessageBoxHook(FPrevious);
        Current() = nullptr;
    }
    TBoxRecorder(const TBoxRecorder&) = delete;
    TBoxRecorder& operator=(const TBoxRecorder&) = delete;

    void Clear() {
        Captions.clear();
        Texts.clear();
    }

    QStringList Captions;
    QStringList Texts;

private:
    static TBoxRecorder*& Current() {
        static TBoxRecorder* current = nullptr;
        return current;
    }
    static int Record(const QString& Text, const QString& Caption, uint32_t Flags, int) {
        if (TBoxRecorder* r = Current()) {
            r->Captions << Caption;
            r->Texts << Text;
            if (r->FAnswer == TAnswer::DefaultButton)
                return MessageBoxDefaultResult(Flags);
        }
        return MessageBoxButtonResult(Flags, 0);
    }

    TMessageBoxHookProc FPrevious;
    TAnswer FAnswer;
};

} // namespace marlith::test
