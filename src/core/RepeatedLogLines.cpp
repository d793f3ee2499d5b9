#include "core/RepeatedLogLines.h"

namespace marlith {

QString TRepeatedLogLines::KindOf(const QString& Text) {
    QString kind;
    kind.reserve(Text.size());
    for (QChar c : Text)
        if (!c.isDigit())
            kind += c;
    return kind;
}

QString TRepeatedLogLines::Admit(const QString& Text, int64_t NowMS) {
    const QString kind = KindOf(Text);
    std::lock_guard guard(FLock);
    auto [it, first] = FKinds.try_emplace(kind);
    TKind& k = it->second;
    if (first) {
        k.WrittenAtMS = NowMS;
        return Text;
    }
    if (NowMS - k.WrittenAtMS < FPeriodMS) {
        ++k.Suppressed;
        return {};
    }
    const int64_t left = k.Suppressed;
    const int64_t seconds = (NowMS - k.WrittenAtMS + 500) / 1000;
    k.WrittenAtMS = NowMS;
    k.Suppressed = 0;
    if (left == 0)
        return Text;
    return Text + QStringLiteral(" (and %1 more like it in the last %2 s)").arg(left).arg(seconds);
}

int64_t TRepeatedLogLines::Suppressed(const QString& Text) const {
    std::lock_guard guard(FLock);
    auto it = FKinds.find(KindOf(Text));
    return it != FKinds.end() ? it->second.Suppressed : 0;
}

} // namespace marlith
