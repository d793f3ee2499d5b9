/*
 * Turns the counts, names and flags gathered while a project file was opened into yes/no answers
 * and into sentences for the operator. SectionLost records one lost section per call; the other
 * methods read the struct and change nothing in it. Data that was lost and kinds that were not
 * loaded are judged and worded separately. Where fewer names are shown than were counted, the
 * texts close the gap with "N more".
 */
#include "model/project/ProjektLoadReport.h"

namespace marlith {

namespace {

// Only exactly 1 takes the singular, so 0 would read as the plural form.
QString CountOf(int64_t N, const QString& One, const QString& Many) {
    return QString::number(N) + QLatin1Char(' ') + (N == 1 ? One : Many);
}

// "a", "a and b", "a, b and c".
QString JoinedList(const QStringList& Parts) {
    // This also catches the empty list, which gives an empty text; last() below needs at least one
    // part.
    if (Parts.size() <= 1)
        return Parts.join(QString());
    return Parts.mid(0, Parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + Parts.last();
}

} // namespace

QString NotLoadedTrackKind(const QString& TrackClassName) {
    // The match is exact, letter case included.
    if (TrackClassName == QLatin1String("TDVEXSpurControl"))
        return QStringLiteral("D-VEX");
    if (TrackClassName == QLatin1String("TDMXSpurControl"))
        return QStringLiteral("DMX");
    return QString();
}

void TProjektLoadReport::SectionLost(const QString& Section) {
    // The names stop at MaxSectionsNamed while the total goes on: ten losses leave 8 names and a
    // total of 10, from which LostText writes "and 2 more".
    if (LostSections.size() < MaxSectionsNamed)
        LostSections << Section;
    ++LostSectionsTotal;
}

// Kinds that were not loaded do not count as damage; HasNotLoadedKinds answers for them.
bool TProjektLoadReport::Damaged() const {
    return NotAProject || EndsMidLine || CommandListMissing || CountsRefused || CommandsLost > 0 ||
           TracksLost > 0 || ValuesDamaged > 0;
}

// For the two maps the presence of an entry counts, not its number, so a kind belongs in them only
// once something of it was met.
bool TProjektLoadReport::HasNotLoadedKinds() const {
    return !CommandsNotLoaded.empty() || !TracksNotLoaded.empty() || CommandsOfUnknownKinds > 0 ||
           TracksOfUnknownKinds > 0;
}

// Each finding adds one line in a fixed order. The lines are joined at the end, so there is no
// trailing line break and no finding gives an empty text.
QString TProjektLoadReport::LostText() const {
    QStringList lines;
    if (NotAProject)
        lines << (Read ? QStringLiteral("the file is no project file (it has no project header); it was read "
                                        "as far as it goes")
                       : QStringLiteral("the file is no project file (it has no project header); it was not "
                                        "read, the project is empty"));
    if (CommandsLost > 0)
        lines << QStringLiteral("%1 of %2 commands could not be read").arg(CommandsLost).arg(CommandSlots);
    if (TracksLost > 0)
        lines << QStringLiteral("%1 of %2 tracks could not be read").arg(TracksLost).arg(TrackSlots);
    if (!LostSections.isEmpty()) {
        QString names = LostSections.join(QStringLiteral(", "));
        // Compared with the names held, not with the limit, so the remainder stays right however
        // many names were kept.
        if (LostSectionsTotal > LostSections.size())
            names += QStringLiteral(" and %1 more").arg(LostSectionsTotal - LostSections.size());
        lines << QStringLiteral("sections lost: ") + names;
    }
    if (ValuesDamaged > 0) {
        QString names = DamagedValues.join(QStringLiteral(", "));
        if (ValuesDamaged > DamagedValues.size())
            names += QStringLiteral(" and %1 more").arg(ValuesDamaged - DamagedValues.size());
        lines << CountOf(ValuesDamaged, QStringLiteral("value could not be read and has its default"),
                         QStringLiteral("values could not be read and have their defaults")) +
                     QStringLiteral(" (") + names + QLatin1Char(')');
    }
    if (CommandListMissing)
        lines << QStringLiteral("the list of commands (section \"Project_Globals\") is missing: no command "
                                "was read");
    if (CountsRefused)
        lines << QStringLiteral("the file counts more tracks or commands than it holds");
    if (EndsMidLine)
        lines << QStringLiteral("the file ends in the middle of a line: it was cut off");
    return lines.join(QStringLiteral("\r\n"));
}

// Tracks come before commands, and within each map the kinds follow key order, so "D-VEX" stands
// before "DMX". Kinds without a name come last in a collective count.
QString TProjektLoadReport::NotLoadedText() const {
    QStringList parts;
    for (const auto& [kind, n] : TracksNotLoaded)
        parts << CountOf(n, kind + QStringLiteral(" track"), kind + QStringLiteral(" tracks"));
    for (const auto& [kind, n] : CommandsNotLoaded)
        parts << CountOf(n, kind + QStringLiteral(" command"), kind + QStringLiteral(" commands"));
    if (TracksOfUnknownKinds > 0)
        parts << CountOf(TracksOfUnknownKinds, QStringLiteral("track this program cannot show"),
                         QStringLiteral("tracks this program cannot show"));
    if (CommandsOfUnknownKinds > 0)
        parts << CountOf(CommandsOfUnknownKinds, QStringLiteral("command of a kind this program does not know"),
                         QStringLiteral("commands of kinds this program does not know"));
    return JoinedList(parts);
}

QString TProjektLoadReport::FoundElsewhereText() const {
    if (FilesFoundElsewhere.isEmpty())
        return QString();
    // The list itself is not limited when filled, so it is cut here: ten files give 8 names and a
    // ninth part, "2 more".
    QStringList named = FilesFoundElsewhere.mid(0, MaxSectionsNamed);
    if (FilesFoundElsewhere.size() > named.size())
        named << QStringLiteral("%1 more").arg(FilesFoundElsewhere.size() - named.size());
    const bool one = FilesFoundElsewhere.size() == 1;
    return CountOf(FilesFoundElsewhere.size(), QStringLiteral("media file was not where the project names it"),
                   QStringLiteral("media files were not where the project names them")) +
           (one ? QStringLiteral(", and the project now uses the file found elsewhere (")
                : QStringLiteral(", and the project now uses the files found elsewhere (")) +
           named.join(QStringLiteral("; ")) + QStringLiteral("); the project is marked modified");
}

} // namespace marlith
