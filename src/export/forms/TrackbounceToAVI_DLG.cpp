/*
 * Lets the operator choose technique, encoders, formats and area of an export, tries the choice
 * out, runs it and keeps it in the settings. The free functions search the GStreamer registry and
 * translate between techniques, stored numbers and list entries. The constructor builds the
 * controls while FInitializing holds the handlers back, reads the settings and then has
 * TechniqueChanged fill the dependent lists. Choices are kept per technique number in arrays
 * shared by lists and settings. GO checks the input and stays inside the run's Execute while
 * events are handled, so the other handlers ask IsProcessing first.
 */
#include "export/forms/TrackbounceToAVI_DLG.h"

#include "audio/WaveMixer.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "export/AudioVideoExportFrames.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "platform/gst/GstCapsChoices.h"
#include "platform/gst/GstPlatform.h"
#include "render/devices/ZRL_D3D_Renderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

namespace marlith {

namespace {
QString Section() {
    return QString::fromLatin1(AVExportSettingsSection);
}
// A QPointer turns null when the window is deleted, so Execute and Form cannot reach a freed one.
QPointer<TForm_TrackbounceToAVI_DLG> OpenForm;

// Whether the technique's file takes the rate of the sample-rate edit: WAV
// and MP3 keep the mixer's (their writer describes the mixed sound).
bool TechniqueTakesSampleRate(TExportTechnique T) {
    return T != TExportTechnique::DS_WAV && T != TExportTechnique::DS_MP3;
}

// The settings key of a technique's encoder ("AVI", "MPG", "MP3", "WAV").
QString EncoderKeyPart(TExportTechnique T) {
    switch (T) {
    case TExportTechnique::DS_MPG: return QStringLiteral("MPG");
    case TExportTechnique::DS_MP3: return QStringLiteral("MP3");
    case TExportTechnique::DS_WAV: return QStringLiteral("WAV");
    // VfW, WMV and WMA read the AVI keys too. WriteSettings writes those keys from the entry of
    // AVI (2.0) alone.
    default: return QStringLiteral("AVI");
    }
}
} // namespace

// The number is stored in the settings and also indexes the arrays of encoders and formats, so a
// changed number would misread what is already saved. AVExportTechniqueFromSettingNumber has to
// stay its inverse.
int32_t AVExportTechniqueSettingNumber(TExportTechnique T) {
    switch (T) {
    case TExportTechnique::VfW: return 0;
    case TExportTechnique::DS_AVI: return 1;
    case TExportTechnique::DS_WMV: return 2;
    case TExportTechnique::DS_WMA: return 3;
    case TExportTechnique::DS_MPG: return 4;
    case TExportTechnique::DS_MP3: return 5;
    default: return 6;
    }
}

// A number outside 0 to 5, also a negative one from damaged settings, reads as WAV.
TExportTechnique AVExportTechniqueFromSettingNumber(int32_t N) {
    switch (N) {
    case 0: return TExportTechnique::VfW;
    case 1: return TExportTechnique::DS_AVI;
    case 2: return TExportTechnique::DS_WMV;
    case 3: return TExportTechnique::DS_WMA;
    case 4: return TExportTechnique::DS_MPG;
    case 5: return TExportTechnique::DS_MP3;
    default: return TExportTechnique::DS_WAV;
    }
}

namespace {

// The structures of a caps text ("a/b, x=1; c/d" gives "a/b, x=1" and "c/d").
QStringList CapsStructures(const QString& Caps) {
    QStringList result;
    for (const QString& s : Caps.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result << s.trimmed();
    return result;
}

// Whether a source pad of the factory offers a structure that Test accepts.
template <class TTest>
bool PutsOut(const gst::TElementFactoryInfo& Factory, TTest Test) {
    for (const gst::TPadTemplateInfo& pad : Factory.PadTemplates)
        if (pad.IsSource)
            for (const QString& s : CapsStructures(pad.Caps))
                if (Test(s))
                    return true;
    return false;
}

// The whole text before the first comma has to match. A type with a feature behind it, such as
// video/x-raw(memory:DMABuf), is therefore another type here.
bool IsMediaType(const QString& Structure, const char* Type) {
    return Structure.section(QLatin1Char(','), 0, 0).trimmed() == QLatin1String(Type);
}

// The layer may be given as the number 3, as a list that holds 3, such as { 1, 3 }, or as a range
// from 1 or 2 up to 3. A structure of audio/mpeg that names no layer does not count.
bool IsMpegLayer3(const QString& Structure) {
    static const QRegularExpression layer3(QStringLiteral("layer=\\(int\\)(3\\b|\\{[^}]*\\b3\\b|\\[ *[12] *, *3 *\\])"));
    return IsMediaType(Structure, "audio/mpeg") && layer3.match(Structure).hasMatch();
}

} // namespace

// The result is a reference, so a combination without encoders needs a list that outlives the
// call. WMV and WMA have no lists, and VfW shares those of AVI.
const QStringList& TAVExportEncoderLists::Of(TExportTechnique Technique, bool Video) const {
    static const QStringList none;
    switch (Technique) {
    case TExportTechnique::DS_AVI:
    case TExportTechnique::VfW: return Video ? VideoAVI : AudioAVI;
    case TExportTechnique::DS_MPG: return Video ? VideoMPG : AudioMPG;
    case TExportTechnique::DS_MP3: return Video ? none : AudioMP3;
    case TExportTechnique::DS_WAV: return Video ? none : AudioWAV;
    default: return none;
    }
}

TAVExportEncoderLists AVExportEncoderLists() {
    TAVExportEncoderLists lists;
    for (const gst::TElementFactoryInfo& f : gst::ElementFactories()) {
        // The class is a path such as Codec/Encoder/Audio and is compared part by part. Encoders
        // of single images are left out, as they would otherwise pass for video.
        const QStringList klass = f.Klass.split(QLatin1Char('/'));
        if (!klass.contains(QStringLiteral("Encoder")) || klass.contains(QStringLiteral("Image")))
            continue;
        const QString name = (f.Name + QLatin1Char(' ') + f.LongName).toLower();
        if (klass.contains(QStringLiteral("Audio"))) {
            // AVI takes every audio encoder; the other lists narrow it down. One encoder may stand
            // in several lists.
            lists.AudioAVI << f.Name;
            const bool layer3 = name.contains(QStringLiteral("lame")) || PutsOut(f, IsMpegLayer3);
            if (layer3)
                lists.AudioMP3 << f.Name;
            // An encoder found for MP3 goes into the MPG list as well, since layer 3 is MPEG
            // audio. The name is searched too, for encoders whose pads do not tell.
            if (layer3 || name.contains(QStringLiteral("mpeg")) || name.contains(QStringLiteral("aac")) ||
                PutsOut(f, [](const QString& S) { return IsMediaType(S, "audio/mpeg"); }))
                lists.AudioMPG << f.Name;
            // The WAV list holds just the encoders that put out raw audio.
            if (PutsOut(f, [](const QString& S) { return IsMediaType(S, "audio/x-raw"); }))
                lists.AudioWAV << f.Name;
        } else if (klass.contains(QStringLiteral("Video"))) {
            lists.VideoAVI << f.Name;
            if (name.contains(QStringLiteral("mpeg")) || name.contains(QStringLiteral("h.264")) ||
                name.contains(QStringLiteral("h264")) ||
                PutsOut(f, [](const QString& S) { return IsMediaType(S, "video/mpeg") || IsMediaType(S, "video/x-h264"); }))
                lists.VideoMPG << f.Name;
        }
    }
    // Sorted by name, so the lists do not depend on the order of the registry. The choices are
    // stored by name and survive a change of position.
    for (QStringList* l : {&lists.AudioAVI, &lists.AudioMPG, &lists.AudioMP3, &lists.AudioWAV, &lists.VideoAVI,
                           &lists.VideoMPG})
        l->sort();
    return lists;
}

namespace {
// Whether a sink pad of the factory takes a structure that Test accepts.
template <class TTest>
bool TakesIn(const gst::TElementFactoryInfo& Factory, TTest Test) {
    for (const gst::TPadTemplateInfo& pad : Factory.PadTemplates)
        if (!pad.IsSource)
            for (const QString& s : CapsStructures(pad.Caps))
                if (Test(s))
                    return true;
    return false;
}
} // namespace

QStringList AVExportMpgMuxers() {
    // A muxer counts when one of its sink pads takes MPEG video or H.264, which are the types the
    // MPG list of video encoders looks for.
    QStringList muxers;
    for (const gst::TElementFactoryInfo& f : gst::ElementFactories())
        if (f.Klass.split(QLatin1Char('/')).contains(QStringLiteral("Muxer")) &&
            TakesIn(f, [](const QString& S) { return IsMediaType(S, "video/mpeg") || IsMediaType(S, "video/x-h264"); }))
            muxers << f.Name;
    muxers.sort();
    return muxers;
}

QStringList AVExportFileSinks() {
    QStringList sinks;
    for (const gst::TElementFactoryInfo& f : gst::ElementFactories()) {
        const QStringList klass = f.Klass.split(QLatin1Char('/'));
        // Both parts are needed: a sound card or a window is a sink as well, but lacks the part
        // File.
        if (klass.contains(QStringLiteral("Sink")) && klass.contains(QStringLiteral("File")))
            sinks << f.Name;
    }
    sinks.sort();
    return sinks;
}

// Takes what the encoder's source pads can put out, narrows it to what the muxer accepts and, for
// sound, to the given rate and channels, and splits the rest into single choices without
// duplicates. No encoder, or one the registry lacks, gives an empty list, upon which the window
// hides the box.
QStringList AVExportStreamFormats(TExportTechnique Technique, bool Video, const QString& Encoder,
                                  const QString& Muxer, int32_t Rate, int32_t Channels) {
    gst::TElementFactoryInfo encoder;
    if (Encoder.isEmpty() || !gst::ElementFactoryInfo(Encoder, encoder))
        return {};
    QString mux;
    switch (Technique) {
    case TExportTechnique::DS_AVI:
    case TExportTechnique::VfW: mux = QStringLiteral("avimux"); break;
    case TExportTechnique::DS_MPG: mux = Muxer.isEmpty() ? QStringLiteral("mpegpsmux") : Muxer; break;
    case TExportTechnique::DS_WMV:
    case TExportTechnique::DS_WMA: mux = QStringLiteral("asfmux"); break;
    default: break; // the program's own writer takes what the encoder gives
    }
    QString muxerCaps;
    // The caps of all sink pads are joined into one text. When the muxer is not in the registry or
    // the technique has none, the text stays empty and restricts nothing.
    if (gst::TElementFactoryInfo m; !mux.isEmpty() && gst::ElementFactoryInfo(mux, m))
        for (const gst::TPadTemplateInfo& pad : m.PadTemplates)
            if (!pad.IsSource && !pad.Caps.isEmpty())
                muxerCaps += (muxerCaps.isEmpty() ? QString() : QStringLiteral("; ")) + pad.Caps;
    // These fields follow from the picture size, the frame rate and the mixed sound, not from a
    // choice in the list.
    static const QStringList videoFollows{QStringLiteral("width"), QStringLiteral("height"),
                                          QStringLiteral("framerate"), QStringLiteral("pixel-aspect-ratio")};
    static const QStringList audioFollows{QStringLiteral("rate"), QStringLiteral("channels")};
    QStringList formats;
    for (const gst::TPadTemplateInfo& pad : encoder.PadTemplates) {
        if (!pad.IsSource)
            continue;
        for (const QString& structure : CapsStructures(pad.Caps)) {
            QString caps = structure;
            // Example: an encoder that offers 32000, 44100 and 48000 Hz has nothing in common with
            // a rate of 22050, so the intersection is empty and the structure is dropped below.
            if (!Video)
                caps = gst::CapsIntersection(
                    caps, structure.section(QLatin1Char(','), 0, 0).trimmed() +
                              QStringLiteral(",rate=(int)%1,channels=(int)%2").arg(Rate).arg(Channels));
            if (!caps.isEmpty() && !muxerCaps.isEmpty())
                caps = gst::CapsIntersection(caps, muxerCaps);
            if (caps.isEmpty())
                continue;
            for (const QString& choice : gst::CapsChoices(caps, Video ? videoFollows : audioFollows))
                if (!formats.contains(choice))
                    formats << choice;
        }
    }
    return formats;
}

QString AVExportNoneEncoderText(TExportTechnique Technique, bool Video) {
    // MPG, WMV and WMA encode with the writer's default encoder, which the
    // entry names.
    if (Video) {
        switch (Technique) {
        case TExportTechnique::DS_MPG: return QStringLiteral(" - default (mpeg2enc) -");
        case TExportTechnique::DS_WMV: return QStringLiteral(" - default (avenc_wmv2) -");
        default: return QStringLiteral(" - none, uncompressed -");
        }
    }
    switch (Technique) {
    // No text means no such entry: TechniqueChanged leaves it out, and the MP3 list holds encoders
    // only.
    case TExportTechnique::DS_MP3: return QString();
    case TExportTechnique::DS_MPG: return QStringLiteral(" - default (avenc_mp2) -");
    case TExportTechnique::DS_WMV:
    case TExportTechnique::DS_WMA: return QStringLiteral(" - default (avenc_wmav2) -");
    case TExportTechnique::DS_WAV: return QStringLiteral(" - none, unchanged -");
    default: return QStringLiteral(" - none, uncompressed -");
    }
}

// A text that reads as a whole number is a list position and not an element name; it gives the
// empty text, which stands for the entry without an encoder. So "7" becomes empty and " lamemp3enc
// " becomes "lamemp3enc".
QString AVExportStoredEncoder(const QString& Stored) {
    bool number = false;
    Stored.trimmed().toLongLong(&number);
    return number ? QString() : Stored.trimmed();
}

// The index is the position in ComboBox_Audio_SampleFormat, so the order of its entries and these
// cases have to change together. Position 0 ("Project") and no selection (-1) give no format of
// their own.
std::optional<TZRL_AudioBitsPerSampleFormat> AVExportSampleFormat(int32_t Index) {
    switch (Index) {
    case 1: return abps16bitInt;
    case 2: return abps24bitInt;
    case 3: return abps32bitInt;
    case 4: return abps32bitFloat;
    default: return std::nullopt;
    }
}

// ------------------------------------------------------------ the opener

TTrackbounceToAVIDialog::TTrackbounceToAVIDialog(TTrackbounceToAVIDialogHooks AHooks) : Hooks(std::move(AHooks)) {}

TForm_TrackbounceToAVI_DLG* TTrackbounceToAVIDialog::Form() {
    return OpenForm.data();
}

// True only when a new window was made. Raising the open one or a Ready hook that says no gives
// false.
bool TTrackbounceToAVIDialog::Execute() {
    if (OpenForm) {
        // Hidden without being closed (Screen only hides every window):
        // shown again.
        OpenForm->show();
        OpenForm->raise();
        OpenForm->activateWindow();
        return false;
    }
    // A hook that is not set does not hold the window back.
    if (Hooks.Area.Ready && !Hooks.Area.Ready())
        return false;
    int64_t start = Hooks.Area.AreaStart ? Hooks.Area.AreaStart() : 0;
    int64_t stop = Hooks.Area.AreaStop ? Hooks.Area.AreaStop() : 0;
    // No area: the whole project.
    if (start >= stop) {
        start = 0;
        stop = Hooks.Area.ProjectLength ? Hooks.Area.ProjectLength() : 0;
    }
    auto* form = new TForm_TrackbounceToAVI_DLG(Hooks, start, stop, QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Kept before the window is shown, so a second call raises this one and does not build
    // another.
    OpenForm = form;
    form->show();
    return true;
}

// ------------------------------------------------------------ the window

TForm_TrackbounceToAVI_DLG::TForm_TrackbounceToAVI_DLG(TTrackbounceToAVIDialogHooks AHooks, int64_t AreaStart,
                                                       int64_t AreaStop, QWidget* Parent)
    : TFormKTRDialog(QStringLiteral("Form_TrackbounceToAVI_DLG"), Parent), Position_Start(AreaStart),
      Position_Stop(AreaStop), Hooks(std::move(AHooks)) {
    setWindowTitle(QStringLiteral("Audio / Video export..."));
    // The dialog is a main window: its controls sit on the central widget.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* teq = new QGroupBox(QStringLiteral("Technique"), this);
    teq->setObjectName(QStringLiteral("GroupBox_Teqnique"));
    auto* teqLayout = new QHBoxLayout(teq);
    auto button = [&](QRadioButton*& B, const char* Name, const QString& Caption, const QString& Hint) {
        B = new QRadioButton(Caption, teq);
        B->setObjectName(QLatin1String(Name));
        B->setToolTip(Hint);
        teqLayout->addWidget(B);
        // Changing the technique toggles two buttons, one off and one on. Only the one going on is
        // acted upon, so the lists are filled once and for the new technique.
        connect(B, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                TechniqueChanged();
        });
    };
    button(Button_Teqnique_DS_AVI, "Button_Teqnique_DS_AVI", QStringLiteral("AVI (2.0)"),
           QStringLiteral("Create an AVI 2.0 file (no size limit)"));
    button(Button_Teqnique_DS_MPG, "Button_Teqnique_DS_MPG", QStringLiteral("MPG"),
           QStringLiteral("Create a MPG video file"));
    button(Button_Teqnique_DS_WMV, "Button_Teqnique_DS_WMV", QStringLiteral("WMV"),
           QStringLiteral("Create WMV video file (Windows media video (+audio))"));
    button(Button_Teqnique_VfW, "Button_Teqnique_VfW", QStringLiteral("AVI (1.0)"),
           QStringLiteral("Create an AVI 1.0 file"));
    button(Button_Teqnique_DS_MP3, "Button_Teqnique_DS_MP3", QStringLiteral("MP3"),
           QStringLiteral("Create a MP3 audio file"));
    button(Button_Teqnique_DS_WAV, "Button_Teqnique_DS_WAV", QStringLiteral("WAV"),
           QStringLiteral("Create a WAV audio file"));
    button(Button_Teqnique_DS_WMA, "Button_Teqnique_DS_WMA", QStringLiteral("WMA"),
           QStringLiteral("Create a WMV audio file (Windows media audio)"));
    layout->addWidget(teq);

    auto* file = new QGroupBox(QStringLiteral("Filename"), this);
    file->setObjectName(QStringLiteral("GroupBox_AVI_File"));
    auto* fileLayout = new QHBoxLayout(file);
    Edit_AVI_Filename = new QLineEdit(file);
    Edit_AVI_Filename->setObjectName(QStringLiteral("Edit_AVI_Filename"));
    Button_Browse_AVI_Filename = new QPushButton(QStringLiteral("browse..."), file);
    fileLayout->addWidget(Edit_AVI_Filename, 1);
    fileLayout->addWidget(Button_Browse_AVI_Filename);
    connect(Button_Browse_AVI_Filename, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Export to..."),
                                                          Edit_AVI_Filename->text());
        // A cancelled file dialog returns an empty name, which must not clear the edit.
        if (!name.isEmpty())
            Edit_AVI_Filename->setText(name);
    });
    layout->addWidget(file);

    auto* area = new QGroupBox(QStringLiteral("Area"), this);
    area->setObjectName(QStringLiteral("GroupBox_Area"));
    auto* areaLayout = new QHBoxLayout(area);
    const auto areaEdit = [&](QLineEdit*& Edit, const char* Name, const QString& Caption) {
        Edit = new QLineEdit(area);
        Edit->setObjectName(QLatin1String(Name));
        areaLayout->addWidget(new QLabel(Caption, area));
        areaLayout->addWidget(Edit, 1);
        // The slot keeps a copy of the pointer, so the edit has to exist before this line. The
        // signal also comes when the edit merely loses the focus, which is why AreaEdited looks
        // for a changed text first.
        connect(Edit, &QLineEdit::editingFinished, this, [this, Edit] { AreaEdited(Edit); });
    };
    areaEdit(MouseUpDownEdit_Area_From, "MouseUpDownEdit_Area_From", QStringLiteral("From:"));
    areaEdit(MouseUpDownEdit_Area_To, "MouseUpDownEdit_Area_To", QStringLiteral("To:"));
    areaEdit(MouseUpDownEdit_Area_Length, "MouseUpDownEdit_Area_Length", QStringLiteral("Length:"));
    CheckBox_RestoreAreaAfterwards = new QCheckBox(QStringLiteral("Restore"), area);
    CheckBox_RestoreAreaAfterwards->setObjectName(QStringLiteral("CheckBox_RestoreAreaAfterwards"));
    CheckBox_RestoreAreaAfterwards->setToolTip(
        QStringLiteral("Checked: Restore original area after closing (Keep \"export\" area if unchecked)..."));
    areaLayout->addWidget(CheckBox_RestoreAreaAfterwards);
    layout->addWidget(area);
    // The timeline's own area is remembered here, not the one passed in, because Execute may have
    // replaced an empty area by the whole project. The destructor restores this pair.
    Merker_AreaStart = Hooks.Area.AreaStart ? Hooks.Area.AreaStart() : AreaStart;
    Merker_AreaStop = Hooks.Area.AreaStop ? Hooks.Area.AreaStop() : AreaStop;
    ShowArea();
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer_EnableControls"));
    timer->setInterval(1000);
    // Once a second the window follows an area changed in the timeline. During a run it does not,
    // because the run keeps the area it started with.
    connect(timer, &QTimer::timeout, this, [this] {
        if (!IsProcessing())
            UpdateAreaEdits();
    });
    timer->start();

    auto* settings = new QGridLayout;
    CheckBox_IncludeAudio = new QCheckBox(QStringLiteral("Audio"), this);
    CheckBox_IncludeAudio->setObjectName(QStringLiteral("CheckBox_IncludeAudio"));
    ComboBox_DS_AudioCodec = new QComboBox(this);
    ComboBox_DS_AudioCodec->setObjectName(QStringLiteral("ComboBox_DS_AudioCodec"));
    MouseUpDownEdit_AudioBufferSize = new QLineEdit(this);
    MouseUpDownEdit_AudioBufferSize->setObjectName(QStringLiteral("MouseUpDownEdit_AudioBufferSize"));
    settings->addWidget(CheckBox_IncludeAudio, 0, 0);
    settings->addWidget(ComboBox_DS_AudioCodec, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("Buffer (ms):"), this), 0, 2);
    settings->addWidget(MouseUpDownEdit_AudioBufferSize, 0, 3);
    MouseUpDownEdit_Audio_Samplerate = new QLineEdit(this);
    MouseUpDownEdit_Audio_Samplerate->setObjectName(QStringLiteral("MouseUpDownEdit_Audio_Samplerate"));
    MouseUpDownEdit_Audio_Samplerate->setToolTip(QStringLiteral("Samplerate of the file (Hz); WAV and MP3 keep the project's"));
    settings->addWidget(new QLabel(QStringLiteral("Samplerate:"), this), 0, 4);
    settings->addWidget(MouseUpDownEdit_Audio_Samplerate, 0, 5);
    CheckBox_AdjustAudioSettings = new QCheckBox(QStringLiteral("Adjust"), this);
    CheckBox_AdjustAudioSettings->setObjectName(QStringLiteral("CheckBox_AdjustAudioSettings"));
    ComboBox_Audio_ChannelMixingMode = new QComboBox(this);
    ComboBox_Audio_ChannelMixingMode->setObjectName(QStringLiteral("ComboBox_Audio_ChannelMixingMode"));
    // The position is stored in the settings and RunSettings casts it to
    // TZRL_AudioChannelMixingMode, so the entries must keep the order of that type.
    ComboBox_Audio_ChannelMixingMode->addItems(
        {QStringLiteral("1:1"), QStringLiteral("User matrix"), QStringLiteral("Stereo downmix")});
    settings->addWidget(CheckBox_AdjustAudioSettings, 0, 6);
    settings->addWidget(ComboBox_Audio_ChannelMixingMode, 0, 7);
    ComboBox_Audio_SampleFormat = new QComboBox(this);
    ComboBox_Audio_SampleFormat->setObjectName(QStringLiteral("ComboBox_Audio_SampleFormat"));
    ComboBox_Audio_SampleFormat->setToolTip(QStringLiteral("Sample format of the audio stream"));
    // AVExportSampleFormat reads these entries by position.
    ComboBox_Audio_SampleFormat->addItems({QStringLiteral("Project"), QStringLiteral("int16"), QStringLiteral("int24"),
                                           QStringLiteral("int32"), QStringLiteral("float32")});
    settings->addWidget(new QLabel(QStringLiteral("format:"), this), 0, 8);
    settings->addWidget(ComboBox_Audio_SampleFormat, 0, 9);
    CheckBox_IncludeVideo = new QCheckBox(QStringLiteral("ON"), this);
    CheckBox_IncludeVideo->setObjectName(QStringLiteral("CheckBox_IncludeVideo"));
    CheckBox_IncludeVideo->setToolTip(QStringLiteral("Include Video-data to file"));
    ComboBox_DS_VideoCodec = new QComboBox(this);
    ComboBox_DS_VideoCodec->setObjectName(QStringLiteral("ComboBox_DS_VideoCodec"));
    CheckBox_Preview = new QCheckBox(QStringLiteral("Preview"), this);
    CheckBox_Preview->setObjectName(QStringLiteral("CheckBox_Preview"));
    CheckBox_Preview->setChecked(true);
    CheckBox_ContentOnly = new QCheckBox(QStringLiteral("Content"), this);
    CheckBox_ContentOnly->setToolTip(QStringLiteral("Content only / complete screen"));
    CheckBox_PreferBackbuffer = new QCheckBox(QStringLiteral("Backbuffer"), this);
    CheckBox_PreferBackbuffer->setToolTip(QStringLiteral("Export Backbuffer content (instead of rendertarget)"));
    settings->addWidget(CheckBox_IncludeVideo, 1, 0);
    settings->addWidget(ComboBox_DS_VideoCodec, 1, 1);
    settings->addWidget(CheckBox_Preview, 1, 2);
    settings->addWidget(CheckBox_ContentOnly, 1, 3);
    settings->addWidget(CheckBox_PreferBackbuffer, 1, 4);
    CheckBox_StretchToExtents = new QCheckBox(QStringLiteral("Stretch"), this);
    CheckBox_StretchToExtents->setObjectName(QStringLiteral("CheckBox_StretchToExtents"));
    CheckBox_StretchToExtents->setToolTip(QStringLiteral("Stretch screen content to video size"));
    settings->addWidget(CheckBox_StretchToExtents, 1, 5);
    // Missing hooks are filled in here, so later code can call both without testing them. Without
    // a renderer the state reads as off and setting it does nothing.
    if (!Hooks.StretchOutput)
        Hooks.StretchOutput = [] {
            const TZRL_RendererRef r = RendererInstance();
            return r && r->FStretchOutput.load();
        };
    if (!Hooks.SetStretchOutput)
        Hooks.SetStretchOutput = [](bool On) {
            if (const TZRL_RendererRef r = RendererInstance())
                r->SetStretchOutput(On);
        };
    // The state at opening; closeEvent puts it back. The handler is connected after the box is
    // set, so showing the state does not write it to the renderer.
    mStretchOutput = Hooks.StretchOutput();
    CheckBox_StretchToExtents->setChecked(mStretchOutput);
    connect(CheckBox_StretchToExtents, &QCheckBox::toggled, this, [this](bool On) {
        if (!FInitializing && !IsProcessing())
            Hooks.SetStretchOutput(On);
    });
    // Wide enough for the longest entry that names no encoder
    // (" - default (avenc_wmav2) -"), which the lists of the techniques
    // other than the one shown first would clip.
    for (QComboBox* box : {ComboBox_DS_AudioCodec, ComboBox_DS_VideoCodec}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(27);
    }
    ComboBox_DS_AudioStreamConfig = new QComboBox(this);
    ComboBox_DS_AudioStreamConfig->setObjectName(QStringLiteral("ComboBox_DS_AudioStreamConfig"));
    ComboBox_DS_AudioStreamConfig->setToolTip(QStringLiteral("Adjust the audio output-stream configuration"));
    ComboBox_DS_VideoStreamConfig = new QComboBox(this);
    ComboBox_DS_VideoStreamConfig->setObjectName(QStringLiteral("ComboBox_DS_VideoStreamConfig"));
    ComboBox_DS_VideoStreamConfig->setToolTip(QStringLiteral("Adjust the video output-stream configuration"));
    for (QComboBox* box : {ComboBox_DS_AudioStreamConfig, ComboBox_DS_VideoStreamConfig}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(30);
        box->hide();
        // A choice is kept under the current technique's number, so it returns when the operator
        // comes back to that technique. UpdateStreamConfigList blocks this signal while it refills
        // the box, as clearing it would store an empty choice.
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
            if (FInitializing)
                return;
            const int32_t n = AVExportTechniqueSettingNumber(Technique());
            (box == ComboBox_DS_VideoStreamConfig ? FVideoFormats : FAudioFormats)[n] = box->currentData().toString();
        });
    }
    settings->addWidget(ComboBox_DS_AudioStreamConfig, 4, 0, 1, 5);
    settings->addWidget(ComboBox_DS_VideoStreamConfig, 4, 5, 1, 5);
    ComboBox_VideoSize = new QComboBox(this);
    ComboBox_VideoSize->setObjectName(QStringLiteral("ComboBox_VideoSize"));
    // The size may be typed freely; AssignVideoSize turns the text into numbers.
    ComboBox_VideoSize->setEditable(true);
    ComboBox_VideoSize->addItems({QStringLiteral("640x360"), QStringLiteral("1280x720"),
                                  QStringLiteral("1920x1080"), QStringLiteral("720x576")});
    CheckBox_AlignVideoSize = new QCheckBox(QStringLiteral("Alignment (16)"), this);
    CheckBox_AlignVideoSize->setChecked(true);
    MouseUpDownEdit_Framerate = new QDoubleSpinBox(this);
    MouseUpDownEdit_Framerate->setObjectName(QStringLiteral("MouseUpDownEdit_Framerate"));
    MouseUpDownEdit_Framerate->setRange(0.01, 100.0);
    MouseUpDownEdit_Framerate->setDecimals(2);
    ComboBox_SourceFormat = new QComboBox(this);
    ComboBox_SourceFormat->setObjectName(QStringLiteral("ComboBox_SourceFormat"));
    ComboBox_SourceFormat->setToolTip(QStringLiteral("Format (of source frames)"));
    // Each entry carries its format number as data for RunSettings, while the settings store the
    // position, so new entries belong at the end. These formats take 3 or 4 bytes per pixel, and
    // the pitch in TestConnection counts on that.
    ComboBox_SourceFormat->addItem(QStringLiteral("X8R8G8B8"), ExportFormat_X8R8G8B8);
    ComboBox_SourceFormat->addItem(QStringLiteral("A8R8G8B8"), ExportFormat_A8R8G8B8);
    ComboBox_SourceFormat->addItem(QStringLiteral("R8G8B8"), ExportFormat_R8G8B8);
    settings->addWidget(new QLabel(QStringLiteral("Size:"), this), 2, 0);
    settings->addWidget(ComboBox_VideoSize, 2, 1);
    settings->addWidget(CheckBox_AlignVideoSize, 2, 2);
    settings->addWidget(new QLabel(QStringLiteral("FPS:"), this), 2, 3);
    settings->addWidget(MouseUpDownEdit_Framerate, 2, 4);
    settings->addWidget(new QLabel(QStringLiteral("F:"), this), 2, 5);
    settings->addWidget(ComboBox_SourceFormat, 2, 6);
    const auto numberEdit = [this](QLineEdit*& Edit, const char* Name, const QString& Hint) {
        Edit = new QLineEdit(this);
        Edit->setObjectName(QLatin1String(Name));
        Edit->setToolTip(Hint);
        Edit->setMaximumWidth(80);
    };
    numberEdit(MouseUpDownEdit_AMVideoCompression_Quality, "MouseUpDownEdit_AMVideoCompression_Quality",
               QStringLiteral("Encoding quality 0..100 (-1: the encoder's default)"));
    numberEdit(MouseUpDownEdit_AMVideoCompression_KeyframeInterval, "MouseUpDownEdit_AMVideoCompression_KeyframeInterval",
               QStringLiteral("Keyframe every n frames (-1: the encoder's default)"));
    settings->addWidget(new QLabel(QStringLiteral("Quality:"), this), 3, 0);
    settings->addWidget(MouseUpDownEdit_AMVideoCompression_Quality, 3, 1);
    settings->addWidget(new QLabel(QStringLiteral("Keyframes:"), this), 3, 2);
    settings->addWidget(MouseUpDownEdit_AMVideoCompression_KeyframeInterval, 3, 3);
    layout->addLayout(settings);

    Panel_ASF_Video = new QWidget(this);
    Panel_ASF_Video->setObjectName(QStringLiteral("Panel_ASF_Video"));
    auto* asf = new QHBoxLayout(Panel_ASF_Video);
    numberEdit(MouseUpDownEdit_ASF_Video_Quality, "MouseUpDownEdit_ASF_Video_Quality",
               QStringLiteral("WMV video quality 0..100"));
    numberEdit(MouseUpDownEdit_ASF_Video_Bitrate, "MouseUpDownEdit_ASF_Video_Bitrate",
               QStringLiteral("WMV video bitrate (kbit/s)"));
    asf->addWidget(new QLabel(QStringLiteral("WMV quality:"), Panel_ASF_Video));
    asf->addWidget(MouseUpDownEdit_ASF_Video_Quality);
    asf->addWidget(new QLabel(QStringLiteral("Bitrate (kbit/s):"), Panel_ASF_Video));
    asf->addWidget(MouseUpDownEdit_ASF_Video_Bitrate);
    asf->addStretch(1);
    layout->addWidget(Panel_ASF_Video);

    auto* mpg = new QGroupBox(QStringLiteral("Muxer and file sink filter"), this);
    GroupBox_MPG_FileSinkFilter = mpg;
    mpg->setObjectName(QStringLiteral("GroupBox_MPG_FileSinkFilter"));
    auto* mpgLayout = new QHBoxLayout(mpg);
    ComboBox_MuxerList = new QComboBox(mpg);
    ComboBox_MuxerList->setObjectName(QStringLiteral("ComboBox_MuxerList"));
    ComboBox_MuxerList->setToolTip(QStringLiteral("Select muxer filter..."));
    ComboBox_FileSinkFilterlist = new QComboBox(mpg);
    ComboBox_FileSinkFilterlist->setObjectName(QStringLiteral("ComboBox_FileSinkFilterlist"));
    ComboBox_FileSinkFilterlist->setToolTip(QStringLiteral("Select file sink filter..."));
    // The default entry carries an empty name, which AVExportStreamFormats reads as mpegpsmux.
    ComboBox_MuxerList->addItem(QStringLiteral(" - default (mpegpsmux) -"), QString());
    for (const QString& m : AVExportMpgMuxers())
        ComboBox_MuxerList->addItem(m, m);
    ComboBox_FileSinkFilterlist->addItem(QStringLiteral(" - default (filesink) -"), QString());
    for (const QString& f : AVExportFileSinks())
        ComboBox_FileSinkFilterlist->addItem(f, f);
    mpgLayout->addWidget(new QLabel(QStringLiteral("Muxer (combines audio+video stream)"), mpg));
    mpgLayout->addWidget(ComboBox_MuxerList, 1);
    mpgLayout->addWidget(new QLabel(QStringLiteral("File sink (writes the stream(s) to file)"), mpg));
    mpgLayout->addWidget(ComboBox_FileSinkFilterlist, 1);
    layout->addWidget(mpg);

    ListBox_EscapeInfo = new QListWidget(this);
    ListBox_EscapeInfo->setObjectName(QStringLiteral("ListBox_EscapeInfo"));
    layout->addWidget(ListBox_EscapeInfo, 1);
    auto* bars = new QHBoxLayout;
    ProgressBar_Audio = new QProgressBar(this);
    // Both bars count in thousandths, as the progress hook of the run multiplies its fractions by
    // 1000.
    ProgressBar_Audio->setRange(0, 1000);
    ProgressBar_Video = new QProgressBar(this);
    ProgressBar_Video->setRange(0, 1000);
    bars->addWidget(new QLabel(QStringLiteral("A:"), this));
    bars->addWidget(ProgressBar_Audio);
    bars->addWidget(new QLabel(QStringLiteral("V:"), this));
    bars->addWidget(ProgressBar_Video);
    layout->addLayout(bars);
    auto* bottom = new QHBoxLayout;
    Label_CurrentAction = new QLabel(this);
    Button_OK = new QPushButton(QStringLiteral("GO..."), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_CANCEL = new QPushButton(QStringLiteral("EXIT"), this);
    Button_CANCEL->setObjectName(QStringLiteral("Button_CANCEL"));
    bottom->addWidget(Label_CurrentAction, 1);
    bottom->addWidget(Button_OK);
    bottom->addWidget(Button_CANCEL);
    layout->addLayout(bottom);
    connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
    connect(Button_CANCEL, &QPushButton::clicked, this, [this] { Button_CANCELClick(); });
    setCentralWidget(central);

    // The output formats follow the encoder, the muxer and the sound's rate.
    connect(ComboBox_DS_VideoCodec, &QComboBox::currentIndexChanged, this, [this] { UpdateStreamConfigList(true); });
    connect(ComboBox_DS_AudioCodec, &QComboBox::currentIndexChanged, this, [this] { UpdateStreamConfigList(false); });
    // The muxer limits both streams, so both format lists have to be made again.
    connect(ComboBox_MuxerList, &QComboBox::currentIndexChanged, this, [this] {
        UpdateStreamConfigList(true);
        UpdateStreamConfigList(false);
    });
    connect(MouseUpDownEdit_Audio_Samplerate, &QLineEdit::editingFinished, this, [this] { UpdateStreamConfigList(false); });
    // A choice of the operator is tried at once.
    for (QComboBox* box : {ComboBox_DS_VideoCodec, ComboBox_DS_AudioCodec, ComboBox_MuxerList, ComboBox_FileSinkFilterlist,
                           ComboBox_DS_VideoStreamConfig, ComboBox_DS_AudioStreamConfig})
        connect(box, &QComboBox::activated, this, [this] { TestConnection(); });
    // The order matters: the registry's lists first, then the stored choices, then the flag falls
    // and the boxes are filled from both. While FInitializing is set, TechniqueChanged and
    // UpdateStreamConfigList return at once, so the technique set by ReadSettings cannot fill
    // boxes or overwrite choices too early.
    FEncoderLists = AVExportEncoderLists();
    ReadSettings();
    FInitializing = false;
    TechniqueChanged();
}

// Puts the timeline's area back when the box asks for it and the area was really moved. The hooks
// are called once more here, so whatever they refer to has to live longer than the window.
TForm_TrackbounceToAVI_DLG::~TForm_TrackbounceToAVI_DLG() {
    if (CheckBox_RestoreAreaAfterwards->isChecked() && Hooks.Area.SetArea && Hooks.Area.AreaStart &&
        Hooks.Area.AreaStop &&
        (Hooks.Area.AreaStart() != Merker_AreaStart || Hooks.Area.AreaStop() != Merker_AreaStop))
        Hooks.Area.SetArea(Merker_AreaStart, Merker_AreaStop);
}

// The hook goes first, then the media manager, then a plain time text. Positions count in units of
// 100 ns, so the last way divides by 10000 for milliseconds: 15,000,000 become 1500.
QString TForm_TrackbounceToAVI_DLG::AreaTimeStr(int64_t P) const {
    if (Hooks.Area.PositionToTimeStr)
        return Hooks.Area.PositionToTimeStr(P);
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->PositionToTimeStr(P, false);
    return MSToTimeStr_HMS(P / 10000);
}

// Position is written only when the text is a time and not negative; otherwise the caller's value
// stays.
bool TForm_TrackbounceToAVI_DLG::AreaPosition(const QLineEdit* Edit, int64_t& Position) {
    int64_t value = 0;
    if (!TimeTextToValue(value, 10'000'000, Edit->text().trimmed(), false) || value < 0)
        return false;
    Position = value;
    return true;
}

// The length is not kept anywhere; it is worked out from start and stop each time.
void TForm_TrackbounceToAVI_DLG::ShowArea() {
    for (auto [edit, value] : {std::pair{MouseUpDownEdit_Area_From, Position_Start},
                               std::pair{MouseUpDownEdit_Area_To, Position_Stop},
                               std::pair{MouseUpDownEdit_Area_Length, Position_Stop - Position_Start}})
        edit->setText(AreaTimeStr(value));
}

void TForm_TrackbounceToAVI_DLG::UpdateAreaEdits() {
    // While the operator is in one of the three edits nothing is taken over, or the timer would
    // replace a half-typed text.
    for (const QLineEdit* e : {MouseUpDownEdit_Area_From, MouseUpDownEdit_Area_To, MouseUpDownEdit_Area_Length})
        if (e->hasFocus())
            return;
    TakeTimelineArea();
}

void TForm_TrackbounceToAVI_DLG::TakeTimelineArea() {
    int64_t start = Hooks.Area.AreaStart ? Hooks.Area.AreaStart() : Position_Start;
    int64_t stop = Hooks.Area.AreaStop ? Hooks.Area.AreaStop() : Position_Stop;
    // An empty area means the whole project, by the same rule as in Execute. Without a length hook
    // the stop shown so far remains.
    if (start >= stop) {
        start = 0;
        stop = Hooks.Area.ProjectLength ? Hooks.Area.ProjectLength() : Position_Stop;
    }
    // Called every second by the timer, so unchanged values leave the texts alone.
    if (start == Position_Start && stop == Position_Stop)
        return;
    Position_Start = start;
    Position_Stop = stop;
    ShowArea();
}

void TForm_TrackbounceToAVI_DLG::AreaEdited(QLineEdit* Edit) {
    if (IsProcessing())
        return;
    // Leaving an edit unchanged moves nothing (its text may be rounded).
    const int64_t shown = Edit == MouseUpDownEdit_Area_From ? Position_Start
                          : Edit == MouseUpDownEdit_Area_To ? Position_Stop
                                                            : Position_Stop - Position_Start;
    if (Edit->text() == AreaTimeStr(shown))
        return;
    // A text that is no time, an end not after the start or behind the
    // project's end changes nothing: the window says why and shows the area
    // again.
    int64_t value = 0;
    // The new area is worked out in copies and taken over only when it passes every check.
    int64_t start = Position_Start, stop = Position_Stop;
    QString refused;
    if (!AreaPosition(Edit, value)) {
        refused = QStringLiteral("is no time");
    } else {
        // A new start keeps the stop, while a new length keeps the start and moves the stop. With
        // an area of 10 to 30 s, From 15 gives 15 to 30 s and Length 5 gives 10 to 15 s.
        if (Edit == MouseUpDownEdit_Area_From)
            start = value;
        else if (Edit == MouseUpDownEdit_Area_Length)
            stop = start + value;
        else
            stop = value;
        // A length of 0 stands for an unknown one and switches the end check off. A stop behind
        // the end is refused only when its text differs from that of the end, since a shown end
        // typed in again may lie slightly behind it through rounding.
        const int64_t length = Hooks.Area.ProjectLength ? Hooks.Area.ProjectLength() : 0;
        if (stop <= start)
            refused = QStringLiteral("would end the area at or before its start (") + AreaTimeStr(start) +
                      QStringLiteral(" to ") + AreaTimeStr(stop) + QStringLiteral(")");
        else if (length > 0 && stop > length && AreaTimeStr(stop) != AreaTimeStr(length))
            refused = QStringLiteral("would end the area behind the project's end (") + AreaTimeStr(length) +
                      QStringLiteral(")");
        else if (length > 0)
            stop = std::min(stop, length); // the end as shown, within the text's rounding
    }
    if (!refused.isEmpty()) {
        const QString caption = Edit == MouseUpDownEdit_Area_From ? QStringLiteral("From")
                                : Edit == MouseUpDownEdit_Area_To ? QStringLiteral("To")
                                                                  : QStringLiteral("Length");
        AddToInformations(QStringLiteral("\r\n") + caption + QStringLiteral(" \"") + Edit->text().trimmed() +
                          QStringLiteral("\" ") + refused + QStringLiteral(": the area was not changed"));
    } else {
        // The timeline gets the area first and the fields follow; without the hook the area exists
        // in this window alone.
        if (Hooks.Area.SetArea)
            Hooks.Area.SetArea(start, stop);
        Position_Start = start;
        Position_Stop = stop;
    }
    // The timeline may have kept the area within the project.
    TakeTimelineArea();
    // TakeTimelineArea writes the texts only when the area changed, so a refused text would stay
    // in its edit without this call.
    ShowArea();
}

// With no button checked, as during construction, the technique is AVI (2.0).
TExportTechnique TForm_TrackbounceToAVI_DLG::Technique() const {
    if (Button_Teqnique_DS_MPG->isChecked())
        return TExportTechnique::DS_MPG;
    if (Button_Teqnique_DS_WMV->isChecked())
        return TExportTechnique::DS_WMV;
    if (Button_Teqnique_VfW->isChecked())
        return TExportTechnique::VfW;
    if (Button_Teqnique_DS_MP3->isChecked())
        return TExportTechnique::DS_MP3;
    if (Button_Teqnique_DS_WAV->isChecked())
        return TExportTechnique::DS_WAV;
    if (Button_Teqnique_DS_WMA->isChecked())
        return TExportTechnique::DS_WMA;
    return TExportTechnique::DS_AVI;
}

// Checking a button sends toggled, so once the window is set up this also runs TechniqueChanged.
void TForm_TrackbounceToAVI_DLG::SetTechnique(TExportTechnique T) {
    switch (T) {
    case TExportTechnique::DS_MPG: Button_Teqnique_DS_MPG->setChecked(true); break;
    case TExportTechnique::DS_WMV: Button_Teqnique_DS_WMV->setChecked(true); break;
    case TExportTechnique::VfW: Button_Teqnique_VfW->setChecked(true); break;
    case TExportTechnique::DS_MP3: Button_Teqnique_DS_MP3->setChecked(true); break;
    case TExportTechnique::DS_WAV: Button_Teqnique_DS_WAV->setChecked(true); break;
    case TExportTechnique::DS_WMA: Button_Teqnique_DS_WMA->setChecked(true); break;
    default: Button_Teqnique_DS_AVI->setChecked(true); break;
    }
}

void TForm_TrackbounceToAVI_DLG::TechniqueChanged() {
    if (FInitializing)
        return;
    // The encoder lists of the technique; the choice made for it before.
    const TExportTechnique t = Technique();
    // The boxes still show the previous technique here. Their choices are saved under its number
    // before they are refilled, or a switch from AVI to MPG and back would lose the AVI encoder. A
    // negative number means nothing was shown yet; a disabled box holds no choice of the operator.
    const int32_t n = AVExportTechniqueSettingNumber(t);
    if (FShownTechnique >= 0) {
        if (ComboBox_DS_VideoCodec->isEnabled())
            FVideoEncoders[FShownTechnique] = ComboBox_DS_VideoCodec->currentData().toString();
        if (ComboBox_DS_AudioCodec->isEnabled())
            FAudioEncoders[FShownTechnique] = ComboBox_DS_AudioCodec->currentData().toString();
    }
    FShownTechnique = n;
    const bool carriesVideo = ExportTechniqueCarriesVideo(t);
    // WMV and WMA encode with the Windows Media codecs: no choice.
    const bool chooses = t != TExportTechnique::DS_WMV && t != TExportTechnique::DS_WMA;
    // Signals are blocked because each cleared or added entry could change the selection and
    // rebuild the format list; that is done once below. An encoder which is no longer installed is
    // not found (-1), and the first entry is taken.
    auto fill = [&](QComboBox* Box, bool Video, const QString& Chosen) {
        QSignalBlocker block(Box);
        Box->clear();
        if (const QString none = AVExportNoneEncoderText(t, Video); !none.isEmpty())
            Box->addItem(none, QString());
        for (const QString& e : FEncoderLists.Of(t, Video))
            Box->addItem(e, e);
        const int i = Box->findData(Chosen);
        Box->setCurrentIndex(std::max(i, 0));
    };
    fill(ComboBox_DS_VideoCodec, true, FVideoEncoders[n]);
    fill(ComboBox_DS_AudioCodec, false, FAudioEncoders[n]);
    // The boxes are enabled or disabled before the format lists are made, since
    // UpdateStreamConfigList offers no formats for a disabled one.
    ComboBox_DS_VideoCodec->setEnabled(chooses && carriesVideo);
    ComboBox_DS_AudioCodec->setEnabled(chooses);
    UpdateStreamConfigList(true);
    UpdateStreamConfigList(false);
    CheckBox_IncludeVideo->setEnabled(carriesVideo);
    MouseUpDownEdit_Audio_Samplerate->setEnabled(TechniqueTakesSampleRate(t));
    ShowTheFilesSampleRate();
    GroupBox_MPG_FileSinkFilter->setVisible(t == TExportTechnique::DS_MPG);
    Panel_ASF_Video->setVisible(t == TExportTechnique::DS_WMV);
    // The file's ending follows the technique.
    QString name = Edit_AVI_Filename->text();
    const QFileInfo info(name);
    // Only the last ending is replaced: "song.final.avi" keeps "song.final" and gets the ending of
    // the new technique. A name without an ending gets one, and an empty name stays empty.
    if (!name.isEmpty()) {
        if (!info.suffix().isEmpty())
            name.chop(info.suffix().size() + 1);
        Edit_AVI_Filename->setText(name + ExportTechniqueExtension(t));
    }
}

// For WAV and MP3 the edit shows the mixer's rate and the typed one waits in FOwnSampleRate. The
// flag lets it be saved only on the first switch: from AVI with 48000 typed to WAV, then MP3 and
// back to AVI, the edit shows 48000 again. Without the flag the step to MP3 would save the mixer's
// rate over it.
void TForm_TrackbounceToAVI_DLG::ShowTheFilesSampleRate() {
    QLineEdit* edit = MouseUpDownEdit_Audio_Samplerate;
    if (!TechniqueTakesSampleRate(Technique())) {
        if (!FShowsTheMixersRate)
            FOwnSampleRate = edit->text();
        FShowsTheMixersRate = true;
        const TWaveMixer* mixer = Hooks.Area.Mixer ? Hooks.Area.Mixer() : GlobalWaveMixer.load();
        edit->setText(QString::number(mixer ? mixer->WaveFormatEx().SampleRate : 44100));
    } else if (FShowsTheMixersRate) {
        FShowsTheMixersRate = false;
        edit->setText(FOwnSampleRate);
    }
}

// The rate used for the list of formats. A text that is no positive number gives the mixer's rate,
// and others are brought into range, so 4000 counts as 8000. Nothing is written back to the edit.
int32_t TForm_TrackbounceToAVI_DLG::EncoderSampleRate() const {
    const TWaveMixer* mixer = Hooks.Area.Mixer ? Hooks.Area.Mixer() : GlobalWaveMixer.load();
    const int32_t mixed = mixer ? mixer->WaveFormatEx().SampleRate : 44100;
    // WAV and MP3 keep the mixer's rate; the others take the edit's.
    if (!TechniqueTakesSampleRate(Technique()))
        return mixed;
    bool ok = false;
    const int32_t rate = MouseUpDownEdit_Audio_Samplerate->text().trimmed().toInt(&ok);
    return ok && rate > 0 ? std::clamp(rate, 8000, 192000) : mixed;
}

// At most two, as TestConnection also mixes a sound of more channels down to two.
int32_t TForm_TrackbounceToAVI_DLG::EncoderChannels() const {
    const TWaveMixer* mixer = Hooks.Area.Mixer ? Hooks.Area.Mixer() : GlobalWaveMixer.load();
    return mixer ? std::min(mixer->WaveFormatEx().Channels, 2) : 2;
}

void TForm_TrackbounceToAVI_DLG::UpdateStreamConfigList(bool Video) {
    if (FInitializing)
        return;
    QComboBox* box = Video ? ComboBox_DS_VideoStreamConfig : ComboBox_DS_AudioStreamConfig;
    const QComboBox* codec = Video ? ComboBox_DS_VideoCodec : ComboBox_DS_AudioCodec;
    const TExportTechnique t = Technique();
    QStringList formats;
    // A disabled box means the technique leaves no choice of encoder, so there are no formats to
    // offer either.
    if (codec->isEnabled())
        formats = AVExportStreamFormats(
            t, Video, codec->currentData().toString(),
            t == TExportTechnique::DS_MPG ? ComboBox_MuxerList->currentData().toString() : QString(),
            EncoderSampleRate(), EncoderChannels());
    QSignalBlocker block(box);
    box->clear();
    // Hidden when nothing can be chosen, for instance with the entry without an encoder.
    // RunSettings reads the hidden state and then passes no format.
    box->setVisible(!formats.isEmpty());
    if (formats.isEmpty())
        return;
    box->addItem(QStringLiteral(" - encoder's choice -"), QString());
    for (const QString& f : formats)
        box->addItem(f, f);
    // A stored format that the present encoder, muxer or rate does not allow shows as the
    // encoder's choice. As signals are blocked, the stored text stays and is shown again once it
    // becomes possible.
    const QString chosen = (Video ? FVideoFormats : FAudioFormats)[AVExportTechniqueSettingNumber(t)];
    box->setCurrentIndex(std::max(box->findData(chosen), 0));
}

// Reads the typed size into FVideoWidth and FVideoHeight, which RunSettings uses, so it has to
// succeed before a run with video.
bool TForm_TrackbounceToAVI_DLG::AssignVideoSize() {
    int32_t w = 0, h = 0;
    // This has to accept the text even when alignment is off; the numbers are read again below in
    // that case.
    if (!AVExportAlignedVideoSize(ComboBox_VideoSize->currentText(), w, h))
        return false;
    if (!CheckBox_AlignVideoSize->isChecked()) {
        // Unaligned: the numbers as given.
        const QStringList parts =
            ComboBox_VideoSize->currentText().split(QRegularExpression(QStringLiteral("[xX×*]")));
        w = parts.value(0).trimmed().toInt();
        h = parts.value(1).trimmed().toInt();
    }
    // A size over the limit returns before the fields are written, so the last size stays.
    if (w > AVExportMaxVideoSide || h > AVExportMaxVideoSide)
        return false;
    FVideoWidth = w;
    FVideoHeight = h;
    // An unaligned part that is no number reads as 0 and is refused here.
    return w > 0 && h > 0;
}

void TForm_TrackbounceToAVI_DLG::AddToInformations(const QString& Text, bool Clear) {
    if (Clear)
        ListBox_EscapeInfo->clear();
    // Each line is put on top, so the newest stands first and a text of two lines shows its second
    // line above its first. Empty parts, such as the one before a leading line break, are skipped.
    for (const QString& line : Text.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        ListBox_EscapeInfo->insertItem(0, line);
    }
    // Keeps 100 lines and drops the oldest at the bottom. takeItem hands the item over to the
    // caller, so it has to be deleted.
    while (ListBox_EscapeInfo->count() > 100)
        delete ListBox_EscapeInfo->takeItem(ListBox_EscapeInfo->count() - 1);
}

// Locks the settings during a run and frees them afterwards. The cancel button is not in the list,
// because it has to stay usable to break the run off.
void TForm_TrackbounceToAVI_DLG::EnableSettings(bool Enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             Button_Teqnique_DS_AVI, Button_Teqnique_DS_MPG, Button_Teqnique_DS_WMV, Button_Teqnique_VfW,
             Button_Teqnique_DS_MP3, Button_Teqnique_DS_WAV, Button_Teqnique_DS_WMA, Edit_AVI_Filename,
             Button_Browse_AVI_Filename, CheckBox_IncludeAudio, ComboBox_DS_AudioCodec, ComboBox_DS_VideoCodec,
             ComboBox_VideoSize, MouseUpDownEdit_Framerate, ComboBox_SourceFormat, MouseUpDownEdit_AudioBufferSize,
             CheckBox_ContentOnly, CheckBox_PreferBackbuffer, CheckBox_AlignVideoSize, CheckBox_StretchToExtents,
             GroupBox_MPG_FileSinkFilter,
             Panel_ASF_Video, MouseUpDownEdit_AMVideoCompression_Quality, MouseUpDownEdit_Audio_Samplerate,
             CheckBox_AdjustAudioSettings, ComboBox_Audio_ChannelMixingMode, ComboBox_Audio_SampleFormat,
             ComboBox_DS_VideoStreamConfig, ComboBox_DS_AudioStreamConfig,
             MouseUpDownEdit_AMVideoCompression_KeyframeInterval, CheckBox_Preview,
             // The run keeps the area it started with.
             MouseUpDownEdit_Area_From, MouseUpDownEdit_Area_To, MouseUpDownEdit_Area_Length})
        w->setEnabled(Enabled);
    // The loop treats all controls alike, so those that depend on the technique are corrected
    // after it. Without this, the end of a WAV export would free the video box and the sample
    // rate.
    CheckBox_IncludeVideo->setEnabled(Enabled && ExportTechniqueCarriesVideo(Technique()));
    MouseUpDownEdit_Audio_Samplerate->setEnabled(Enabled && TechniqueTakesSampleRate(Technique()));
    if (Enabled) {
        ComboBox_DS_VideoCodec->setEnabled(ExportTechniqueCarriesVideo(Technique()) &&
                                           Technique() != TExportTechnique::DS_WMV);
        ComboBox_DS_AudioCodec->setEnabled(Technique() != TExportTechnique::DS_WMV &&
                                           Technique() != TExportTechnique::DS_WMA);
    }
}

// Collects the controls into the settings of a run. It brings values into range without a word, so
// RefusedSettings has to come first where the operator should hear of them. With video,
// AssignVideoSize must have set the size.
TAVExportRunSettings TForm_TrackbounceToAVI_DLG::RunSettings(bool video, bool audio) {
    const TExportTechnique t = Technique();
    TAVExportRunSettings s;
    s.Writer.Technique = t;
    s.Writer.FileName = Edit_AVI_Filename->text();
    s.Writer.Video = video;
    s.Writer.Audio = audio;
    // A disabled box may still show an entry, but an empty name is passed on, which leaves the
    // encoder to the writer.
    s.Writer.VideoEncoder = ComboBox_DS_VideoCodec->isEnabled() ? ComboBox_DS_VideoCodec->currentData().toString()
                                                                : QString();
    s.Writer.AudioEncoder = ComboBox_DS_AudioCodec->isEnabled() ? ComboBox_DS_AudioCodec->currentData().toString()
                                                                : QString();
    // A format belongs to a chosen encoder, so without one none is passed. isHidden asks for the
    // box's own state; isVisible would also be false while the whole window is hidden.
    if (s.Writer.VideoEncoder.size() && !ComboBox_DS_VideoStreamConfig->isHidden())
        s.Writer.VideoStreamFormat = ComboBox_DS_VideoStreamConfig->currentData().toString();
    if (s.Writer.AudioEncoder.size() && !ComboBox_DS_AudioStreamConfig->isHidden())
        s.Writer.AudioStreamFormat = ComboBox_DS_AudioStreamConfig->currentData().toString();
    s.Writer.FPS = MouseUpDownEdit_Framerate->value();
    s.Writer.VideoRect = QRect(0, 0, FVideoWidth, FVideoHeight);
    s.Writer.SourceFormat = ComboBox_SourceFormat->currentData().toUInt();
    // A text that is no whole number gives the default of the call.
    const auto number = [](const QLineEdit* Edit, int32_t Default) {
        bool ok = false;
        const int32_t v = Edit->text().trimmed().toInt(&ok);
        return ok ? v : Default;
    };
    if (t == TExportTechnique::DS_WMV) {
        // The Windows Media profile's pair: quality and bit rate.
        s.Writer.VideoEncoding.Quality = std::clamp(number(MouseUpDownEdit_ASF_Video_Quality, 100), 0, 100);
        s.Writer.VideoEncoding.BitrateKbps = std::max(number(MouseUpDownEdit_ASF_Video_Bitrate, 1000), 1);
    } else {
        // Every negative quality becomes -1, the encoder's default, and a value above 100 becomes
        // 100.
        const int32_t q = number(MouseUpDownEdit_AMVideoCompression_Quality, -1);
        s.Writer.VideoEncoding.Quality = q < 0 ? -1 : std::min(q, 100);
        s.Writer.VideoEncoding.KeyFrameInterval = number(MouseUpDownEdit_AMVideoCompression_KeyframeInterval, -1);
    }
    // Only MPG lets the operator choose muxer and file sink; the other techniques leave both names
    // as the settings have them by default.
    if (t == TExportTechnique::DS_MPG) {
        s.Writer.Muxer = ComboBox_MuxerList->currentData().toString();
        s.Writer.FileSink = ComboBox_FileSinkFilterlist->currentData().toString();
    }
    // With the box unchecked both values keep their defaults, even when the lists next to it show
    // something else.
    if (CheckBox_AdjustAudioSettings->isChecked()) {
        s.ChannelMixingMode =
            TZRL_AudioChannelMixingMode(std::clamp(ComboBox_Audio_ChannelMixingMode->currentIndex(), 0, 2));
        s.SampleFormat = AVExportSampleFormat(ComboBox_Audio_SampleFormat->currentIndex());
    }
    // An empty or unreadable rate gives 0 here and leaves the writer's default.
    if (const int32_t rate = number(MouseUpDownEdit_Audio_Samplerate, 0); rate > 0)
        s.Writer.AudioSampleRate = std::clamp(rate, 8000, 192000);
    s.AreaStart = Position_Start;
    s.AreaStop = Position_Stop;
    // An unreadable text reads as 0 and is raised to 10 ms.
    s.AudioBufferMS = std::clamp(MouseUpDownEdit_AudioBufferSize->text().toInt(), 10, 10000);
    s.Preview = CheckBox_Preview->isChecked();
    return s;
}

// Builds the chosen pipeline for real, sends a moment of data through it and lists the outcome. It
// runs when the operator picks an encoder, a muxer, a file sink or a format, and the call returns
// only after the result is known.
bool TForm_TrackbounceToAVI_DLG::TestConnection() {
    if (IsProcessing())
        return false;
    const TExportTechnique t = Technique();
    // A size that cannot be used turns the video part of the test off; GO refuses such a size with
    // a message.
    const bool video = CheckBox_IncludeVideo->isChecked() && ExportTechniqueCarriesVideo(t) && AssignVideoSize();
    TAVExportRunSettings s = RunSettings(video, CheckBox_IncludeAudio->isChecked());
    TWaveMixer* mixer = Hooks.Area.Mixer ? Hooks.Area.Mixer() : GlobalWaveMixer.load();
    // Without a mixer, stereo int16 at 44,100 Hz stands in, so the encoders can still be tried.
    TWaveFormat format = mixer ? mixer->WaveFormatEx() : TWaveFormat{2, 44100, 16, false, 3};
    // More than two channels are tested as their stereo downmix.
    if (format.Channels > 2 && mixer)
        format = mixer->ChannelDownMixWaveFormatEx(2);
    // The sample format the run will have the mixer deliver.
    if (s.SampleFormat)
        format = MakeWaveFormat(format.Channels, format.SampleRate, *s.SampleFormat);
    s.Writer.AudioFormat = TZRL_WaveFormatExtensible::FromWaveFormat(format);
    // Built into a folder of its own, never over the target.
    QTemporaryDir dir;
    // The folder is removed when dir goes at the end of the function. The writer lives in the
    // inner block and is destroyed before that.
    s.Writer.FileName = dir.filePath(QStringLiteral("test") + ExportTechniqueExtension(t));
    QString log, error;
    bool ok = false;
    {
        // Elements agree on their formats only once data flows: one black
        // picture and one silent sound block go through to the file.
        TAudioVideoExportWriter writer;
        ok = writer.Build(s.Writer, log);
        if (!ok) {
            // The reason for a failed build is the last line of the log: the text behind the last
            // line break, which is 2 characters long, or the whole log when it has just one line.
            const qsizetype last = log.lastIndexOf(QStringLiteral("\r\n"));
            error = log.mid(last < 0 ? 0 : last + 2);
        } else if (!writer.Start(&error)) {
            ok = false;
        } else {
            // The window stands still during the test, so a delivery waits 5 s at most here and
            // not the 60 s of the default.
            writer.Source().SetWaitBoundMS(5000);
            const int64_t frameTime = std::llround(10000000.0 / std::max(s.Writer.FPS, 0.01));
            // WMV gets a sound stream even when sound is off, and its muxer would wait for that
            // stream.
            if (s.Writer.Audio || t == TExportTechnique::DS_WMV) {
                // One frame's time of sound in whole sample frames, at least one: 30 fps are
                // 333333 units, at 44,100 Hz 1469 frames, and with 4 bytes each 5876 bytes.
                const int64_t bytes = std::max<int64_t>(1, int64_t(format.SampleRate) * frameTime / 10000000) *
                                      std::max<int32_t>(writer.Source().AudioFormat().nBlockAlign, 1);
                std::vector<uint8_t> silence(size_t(bytes), 0);
                ok = writer.Source().DeliverNewData(silence.data(), bytes, bytes, false, 0, frameTime) == 0;
            }
            if (ok && video) {
                // The rows are handed over without padding; DeliverTo copies them into the padded
                // rows of the pipeline's buffer.
                const int32_t pitch = FVideoWidth * (s.Writer.SourceFormat == ExportFormat_R8G8B8 ? 3 : 4);
                std::vector<uint8_t> black(size_t(pitch) * size_t(FVideoHeight), 0);
                ok = writer.Source().DeliverNewData(black.data(), int64_t(black.size()), pitch, true, 0, frameTime) == 0;
            }
            // Finish is part of the test, as a muxer may refuse its streams only when it completes
            // the file.
            if (ok)
                ok = writer.Finish(10000, &error);
            // The reason is searched from the most exact to the most general: the one from Finish,
            // then the writer's stored error, then a plain sentence, so a failure never shows an
            // empty reason.
            if (!ok && error.isEmpty())
                error = writer.TakeError();
            if (!ok && error.isEmpty())
                error = QStringLiteral("the pipeline took no data");
        }
    }
    AddToInformations(ok ? QStringLiteral("\r\nTest connection: OK") : QStringLiteral("\r\nTest connection: ") + error);
    return ok;
}

// Checks everything first, so a refused click neither stores settings nor starts anything. Then it
// saves the settings, finds a source of frames, fills in missing hooks and runs the export inside
// this call. The controls are locked before the run and freed after it.
void TForm_TrackbounceToAVI_DLG::Button_OKClick() {
    if (IsProcessing())
        return;
    // Another long operation keeps the windows answering (a load, a save):
    // the export would take the mixer and the play position from under it.
    if (IsBusy()) {
        AddToInformations(QStringLiteral("\r\nAnother operation is running - nothing was exported"));
        return;
    }
    // The window stays when its project is closed (a remote command): without
    // a project there is nothing to export.
    if (Hooks.Area.ProjectOpen && !Hooks.Area.ProjectOpen()) {
        AddToInformations(QStringLiteral("\r\nNo project is open: there is nothing to export"));
        return;
    }
    TWaveMixer* mixer = Hooks.Area.Mixer ? Hooks.Area.Mixer() : GlobalWaveMixer.load();
    const TExportTechnique t = Technique();
    const bool video = CheckBox_IncludeVideo->isChecked() && ExportTechniqueCarriesVideo(t);
    const bool audio = CheckBox_IncludeAudio->isChecked();
    if (!mixer) {
        AddToInformations(QStringLiteral("\r\nThere is no wave mixer - nothing was exported"));
        return;
    }
    if (!video && !audio) {
        AddToInformations(QStringLiteral("\r\nNeither audio nor video is included - nothing was exported"));
        return;
    }
    // This also sets the size that RunSettings passes on, so it is more than a check.
    if (video && !AssignVideoSize()) {
        AddToInformations(QStringLiteral("\r\nThe video size is no size of at most %1 x %1: ").arg(AVExportMaxVideoSide) +
                          ComboBox_VideoSize->currentText() + QStringLiteral(" - nothing was exported"));
        return;
    }
    if (const QString refused = RefusedSettings(video, audio); !refused.isEmpty()) {
        AddToInformations(QStringLiteral("\r\n") + refused + QStringLiteral(" - nothing was exported"));
        return;
    }
    // Stored before the run, so the choices are kept also when the export fails.
    WriteSettings();
    TAVExportRunSettings s = RunSettings(video, audio);

    std::unique_ptr<TAVExportFrameSource> frames;
    if (video) {
        // The hook takes precedence over the renderer. When neither gives a source, nothing has
        // been locked yet and the window can simply return.
        if (Hooks.Frames)
            frames = Hooks.Frames(CheckBox_ContentOnly->isChecked(), CheckBox_PreferBackbuffer->isChecked());
        else if (TRendererExportFrameSource::Available())
            frames = std::make_unique<TRendererExportFrameSource>(CheckBox_ContentOnly->isChecked(),
                                                                  CheckBox_PreferBackbuffer->isChecked());
        if (!frames) {
            AddToInformations(QStringLiteral("\r\nNo renderer to take the video from"));
            return;
        }
    }
    // The hooks are copied and only the missing ones filled in, so a caller may replace single
    // parts and leave the rest to the window.
    TAVExportRunHooks hooks = Hooks.Run;
    if (!hooks.Information)
        hooks.Information = [this](const QString& Text) { AddToInformations(Text); };
    // The run calls this to keep the window answering. Clicks, keys and a close request thus
    // arrive while this method is still active, which is why the handlers ask IsProcessing.
    if (!hooks.ProcessMessages)
        hooks.ProcessMessages = [] { QApplication::processEvents(QEventLoop::AllEvents, 5); };
    if (!hooks.Progress)
        hooks.Progress = [this](const TAVExportProgress& P) {
            ProgressBar_Audio->setValue(int(std::lround(P.AudioFraction * 1000)));
            ProgressBar_Video->setValue(int(std::lround(P.VideoFraction * 1000)));
            // The run's time and size on one line.
            Label_CurrentAction->setText(QString(P.Text).replace(QStringLiteral("\r\n"), QStringLiteral("   ")));
        };
    // The run gets a bare pointer to the frame source; frames holds it in this method until
    // Execute has returned.
    FRun = std::make_unique<TAudioVideoExportRun>(*mixer, frames.get(), std::move(hooks));
    Button_OK->setEnabled(false);
    Button_CANCEL->setText(QStringLiteral("BREAK"));
    EnableSettings(false);
    Label_CurrentAction->setText(QStringLiteral("Initializing export..."));
    {
        // The busy scope and the break handler end with this block, before the controls are freed
        // again.
        TBusyScope busy;
        // The run handles the program's events: the program's close breaks
        // it off and shuts down after it returned.
        const TEventHandlingRun handling([run = FRun.get()] { run->Break(); });
        FLastResult = FRun->Execute(s);
    }
    // The name of the file with the technique's own ending, whatever ending was typed; folder and
    // base name are kept.
    FLastFileName = QFileInfo(s.Writer.FileName).path() + QLatin1Char('/') +
                    QFileInfo(s.Writer.FileName).completeBaseName() + ExportTechniqueExtension(t);
    // After a break the bars go back to empty and after success they are filled. With another
    // result they stay where the run stopped, which shows how far it came.
    if (FLastResult == TAVExportResult::UserBreak) {
        ProgressBar_Audio->setValue(0);
        ProgressBar_Video->setValue(0);
    } else if (FLastResult == TAVExportResult::Finished) {
        ProgressBar_Audio->setValue(1000);
        ProgressBar_Video->setValue(1000);
    }
    Label_CurrentAction->clear();
    Button_CANCEL->setText(QStringLiteral("EXIT"));
    EnableSettings(true);
    Button_OK->setEnabled(true);
}

// During a run the button asks whether to break it off, and outside one it closes the window.
void TForm_TrackbounceToAVI_DLG::Button_CANCELClick() {
    if (IsProcessing()) {
        // No is the default answer, so a box that runs out of time lets the export go on. The Ask
        // hook replaces the box.
        const int answer = Hooks.Run.Ask ? Hooks.Run.Ask(QStringLiteral("Do you want to cancel the trackbouncing?"),
                                                         QStringLiteral("You pressed the Cancel button"), IDNO)
                                         : KTRMessageBox(QStringLiteral("Do you want to cancel the trackbouncing?"),
                                                         QStringLiteral("You pressed the Cancel button"),
                                                         MB_YESNO | MB_ICONQUESTION | MessageBoxSafeAnswer(IDNO),
                                                         DefaultMessageBoxTimeOutMS);
        // Break only tells the run to end. The window is set back to normal in Button_OKClick,
        // once Execute has returned there.
        if (answer == IDYES && FRun)
            FRun->Break();
        return;
    }
    close();
}

void TForm_TrackbounceToAVI_DLG::keyPressEvent(QKeyEvent* Event) {
    // During a run Escape asks the same question as the button and does not reach the dialog base;
    // otherwise the base handles it.
    if (IsProcessing() && Event->key() == Qt::Key_Escape) {
        Event->accept();
        Button_CANCELClick();
        return;
    }
    TFormKTRDialog::keyPressEvent(Event);
}

// Returns the first reason against an export, or an empty text when there is none. RunSettings
// would bring such values into range silently, and the file would differ from what the window
// shows. Only edits that matter to the chosen technique and streams are looked at.
QString TForm_TrackbounceToAVI_DLG::RefusedSettings(bool Video, bool Audio) const {
    const TExportTechnique t = Technique();
    // The whole text has to be one integer within the bounds, blanks around it aside; "30 fps" or
    // an empty edit fails.
    const auto within = [](const QLineEdit* Edit, int64_t Low, int64_t High) {
        bool ok = false;
        const int64_t v = Edit->text().trimmed().toLongLong(&ok);
        return ok && v >= Low && v <= High;
    };
    const auto refused = [](const QString& What, const QLineEdit* Edit) {
        return What + QStringLiteral(": \"") + Edit->text() + QStringLiteral("\"");
    };
    if (Position_Stop <= Position_Start)
        return QStringLiteral("The area ends at or before its start (") + AreaTimeStr(Position_Start) +
               QStringLiteral(" to ") + AreaTimeStr(Position_Stop) + QStringLiteral(")");
    const QFileInfo file(Edit_AVI_Filename->text().trimmed());
    // Empty for a path that ends in a slash and for a name that is nothing but an ending, such as
    // ".avi".
    if (file.completeBaseName().isEmpty())
        return refused(QStringLiteral("The file has no name"), Edit_AVI_Filename);
    // A bare file name has the path ".", the current folder, and passes.
    if (!QFileInfo(file.path()).isDir())
        return QStringLiteral("The folder does not exist: ") + file.path();
    // WMV has a sound stream also without sound (silent).
    if (Audio || t == TExportTechnique::DS_WMV) {
        if (!within(MouseUpDownEdit_AudioBufferSize, 10, 10000))
            return refused(QStringLiteral("The audio buffer is no length of 10 to 10000 ms"),
                           MouseUpDownEdit_AudioBufferSize);
        // For WAV and MP3 the edit only shows the mixer's rate, so there is nothing to refuse.
        if (TechniqueTakesSampleRate(t) && !within(MouseUpDownEdit_Audio_Samplerate, 8000, 192000))
            return refused(QStringLiteral("The sample rate is no rate of 8000 to 192000 Hz"),
                           MouseUpDownEdit_Audio_Samplerate);
    }
    if (Video && t == TExportTechnique::DS_WMV) {
        if (!within(MouseUpDownEdit_ASF_Video_Quality, 0, 100))
            return refused(QStringLiteral("The WMV quality is no number of 0 to 100"), MouseUpDownEdit_ASF_Video_Quality);
        // RunSettings raises a rate below 1 but sets no upper bound, so the upper one is kept here
        // alone.
        if (!within(MouseUpDownEdit_ASF_Video_Bitrate, 1, 1000000))
            return refused(QStringLiteral("The WMV bit rate is no rate of 1 to 1000000 kbit/s"),
                           MouseUpDownEdit_ASF_Video_Bitrate);
    } else if (Video && ComboBox_DS_VideoCodec->isEnabled() && !ComboBox_DS_VideoCodec->currentData().toString().isEmpty()) {
        // Checked only with a chosen encoder, because these two numbers are its settings. -1 is
        // allowed in both as the encoder's default.
        if (!within(MouseUpDownEdit_AMVideoCompression_Quality, -1, 100))
            return refused(QStringLiteral("The quality is no number of 0 to 100 (-1: the encoder's)"),
                           MouseUpDownEdit_AMVideoCompression_Quality);
        if (!within(MouseUpDownEdit_AMVideoCompression_KeyframeInterval, -1, INT32_MAX))
            return refused(QStringLiteral("The key-frame interval is no number of frames (-1: the encoder's)"),
                           MouseUpDownEdit_AMVideoCompression_KeyframeInterval);
    }
    return QString();
}

void TForm_TrackbounceToAVI_DLG::closeEvent(QCloseEvent* Event) {
    // Closing during a run only ends the run; the window stays until it
    // returned.
    if (IsProcessing()) {
        FRun->Break();
        Event->ignore();
        return;
    }
    // Leaving the window stores the choices too, not just GO.
    WriteSettings();
    // The stretch box acts on the renderer at once, so a state changed in this window is set back
    // to the one found at opening.
    if (Hooks.StretchOutput() != mStretchOutput)
        Hooks.SetStretchOutput(mStretchOutput);
    // The dialog base only hides its windows; this one is freed, so that the
    // menu builds it anew next time instead of raising a hidden window.
    TFormKTRDialog::closeEvent(Event);
    // Freed only when the base class really hid the window. OpenForm is cleared at once, since
    // deleteLater deletes the window only later and Execute could otherwise raise it in between.
    // Deleting directly would destroy the object inside its own event handler.
    if (!isVisible()) {
        if (OpenForm == this)
            OpenForm.clear();
        deleteLater();
    }
}

// Fills controls and arrays from the settings. It runs while FInitializing is set, so the handlers
// do nothing yet and the boxes that depend on the technique are filled afterwards by
// TechniqueChanged.
void TForm_TrackbounceToAVI_DLG::ReadSettings() {
    const QString s = Section();
    QString file = GlobalSettings_ReadString(s, QStringLiteral("FileName"), QString());
    if (file.isEmpty())
        file = Path_Export() + QStringLiteral("/untitled Quovanta Video.avi");
    Edit_AVI_Filename->setText(file);
    // All seven numbers are read, although several share a key: VfW starts with the encoders
    // stored for AVI (2.0).
    for (int32_t n = 0; n <= 6; ++n) {
        const TExportTechnique t = AVExportTechniqueFromSettingNumber(n);
        FVideoEncoders[n] = AVExportStoredEncoder(
            GlobalSettings_ReadString(s, QStringLiteral("Video_Used_") + EncoderKeyPart(t) + QStringLiteral("_Codec"),
                                      QString()));
        FAudioEncoders[n] = AVExportStoredEncoder(
            GlobalSettings_ReadString(s, QStringLiteral("Audio_Used_") + EncoderKeyPart(t) + QStringLiteral("_Codec"),
                                      QString()));
    }
    // The output formats as caps texts; a stored number (older settings kept
    // list positions) reads as the encoder's choice.
    for (TExportTechnique t : {TExportTechnique::DS_AVI, TExportTechnique::DS_MPG, TExportTechnique::DS_MP3,
                               TExportTechnique::DS_WAV}) {
        const int32_t k = AVExportTechniqueSettingNumber(t);
        // MP3 and WAV carry no video, so only AVI and MPG have a video format to read.
        if (t == TExportTechnique::DS_AVI || t == TExportTechnique::DS_MPG)
            FVideoFormats[k] = AVExportStoredEncoder(GlobalSettings_ReadString(
                s, QStringLiteral("FormatIndex_DSVideo") + EncoderKeyPart(t) + QStringLiteral("Filters"), QString()));
        FAudioFormats[k] = AVExportStoredEncoder(GlobalSettings_ReadString(
            s, QStringLiteral("FormatIndex_DSAudio") + EncoderKeyPart(t) + QStringLiteral("Filters"), QString()));
    }
    // AVI (1.0) shows the lists of AVI (2.0).
    FVideoFormats[0] = FVideoFormats[1];
    FAudioFormats[0] = FAudioFormats[1];
    // MP3 needs an encoder: the registry's LAME encoder when none is stored.
    if (FAudioEncoders[5].isEmpty())
        FAudioEncoders[5] = QStringLiteral("lamemp3enc");
    // An absent setting gives 1, AVI (2.0). The encoder arrays are already loaded at this point.
    SetTechnique(AVExportTechniqueFromSettingNumber(GlobalSettings_ReadInteger(s, QStringLiteral("Teqnique"), 1)));
    const QString size = GlobalSettings_ReadString(s, QStringLiteral("VideoSize"), QStringLiteral("1280x720"));
    // A stored value without an "x" is no size and gives 1280x720.
    ComboBox_VideoSize->setCurrentText(size.contains(QLatin1Char('x')) ? size : QStringLiteral("1280x720"));
    CheckBox_IncludeVideo->setChecked(GlobalSettings_ReadBool(s, QStringLiteral("Video_Included"), true));
    CheckBox_IncludeAudio->setChecked(GlobalSettings_ReadBool(s, QStringLiteral("Audio_Included"), true));
    CheckBox_AlignVideoSize->setChecked(GlobalSettings_ReadBool(s, QStringLiteral("VideoAlignSize"), true));
    // Brought into the range of the spin box before it is set, like the stored positions below,
    // which are held within their lists.
    MouseUpDownEdit_Framerate->setValue(
        std::clamp(GlobalSettings_ReadFloat(s, QStringLiteral("FPS"), 30.0), 0.01, 100.0));
    ComboBox_SourceFormat->setCurrentIndex(
        std::clamp(GlobalSettings_ReadInteger(s, QStringLiteral("SourceSurfaceFormat"), 0), 0,
                   ComboBox_SourceFormat->count() - 1));
    TWaveMixer* mixer = Hooks.Area.Mixer ? Hooks.Area.Mixer() : GlobalWaveMixer.load();
    // Without a stored length the mixer's block length is offered, but at least 10 ms, the
    // smallest that RefusedSettings accepts; without a mixer it is 100 ms.
    const int blockMS = mixer ? std::max(mixer->GetSettings().BlockSizeMS, 10) : 100;
    MouseUpDownEdit_AudioBufferSize->setText(
        QString::number(GlobalSettings_ReadInteger(s, QStringLiteral("Audio_BuffersizeMS"), blockMS)));
    CheckBox_AdjustAudioSettings->setChecked(GlobalSettings_ReadBool(s, QStringLiteral("Audio_AdjustSettings"), false));
    // When nothing is stored, the box starts with the mode the mixer uses now. The bounds 0 to 2
    // are the three entries of the list.
    ComboBox_Audio_ChannelMixingMode->setCurrentIndex(std::clamp(
        GlobalSettings_ReadInteger(s, QStringLiteral("Audio_ChannelMixingMode"),
                                   mixer ? int32_t(mixer->GetAudioChannelModeForWavePlayerNr(0)) : 0),
        0, 2));
    ComboBox_Audio_SampleFormat->setCurrentIndex(std::clamp(
        GlobalSettings_ReadInteger(s, QStringLiteral("Audio_SampleFormat"), 0), 0, ComboBox_Audio_SampleFormat->count() - 1));
    // Shown as stored, without a check. When the stored technique is WAV or MP3, TechniqueChanged
    // then moves this text into FOwnSampleRate and shows the mixer's rate.
    MouseUpDownEdit_Audio_Samplerate->setText(GlobalSettings_ReadString(
        s, QStringLiteral("Audio_Samplerate"), QString::number(mixer ? mixer->WaveFormatEx().SampleRate : 44100)));
    // Muxer and file sink by element name; a stored list position (older
    // settings) or a name the registry lacks reads as the default.
    for (auto [box, key] : {std::pair{ComboBox_MuxerList, "MuxerIndex"}, std::pair{ComboBox_FileSinkFilterlist, "FileSinkIndex"}}) {
        const QString stored = AVExportStoredEncoder(GlobalSettings_ReadString(s, QString::fromLatin1(key), QString()));
        box->setCurrentIndex(std::max(box->findData(stored), 0));
    }
    // These numbers are kept as texts, so a wrong one comes back as it was typed and is refused at
    // GO.
    MouseUpDownEdit_AMVideoCompression_Quality->setText(
        GlobalSettings_ReadString(s, QStringLiteral("AMVideoCompression_Quality"), QStringLiteral("-1")));
    MouseUpDownEdit_AMVideoCompression_KeyframeInterval->setText(
        GlobalSettings_ReadString(s, QStringLiteral("AMVideoCompression_KeyframeInterval"), QStringLiteral("-1")));
    MouseUpDownEdit_ASF_Video_Quality->setText(
        GlobalSettings_ReadString(s, QStringLiteral("Video_Used_ASF_Quality"), QStringLiteral("100")));
    MouseUpDownEdit_ASF_Video_Bitrate->setText(
        GlobalSettings_ReadString(s, QStringLiteral("Video_Used_ASF_Bitrate"), QStringLiteral("3000")));
}

// Stores the controls and the choices of the techniques with keys of their own. GO calls it before
// a run and closeEvent when the window goes.
void TForm_TrackbounceToAVI_DLG::WriteSettings() {
    const QString s = Section();
    const int32_t n = AVExportTechniqueSettingNumber(Technique());
    // The visible choice is still only in the box, since TechniqueChanged saves it just when the
    // technique changes. It goes into the array first, so that the loop below writes it.
    if (ComboBox_DS_VideoCodec->isEnabled())
        FVideoEncoders[n] = ComboBox_DS_VideoCodec->currentData().toString();
    if (ComboBox_DS_AudioCodec->isEnabled())
        FAudioEncoders[n] = ComboBox_DS_AudioCodec->currentData().toString();
    GlobalSettings_WriteString(s, QStringLiteral("FileName"), Edit_AVI_Filename->text());
    GlobalSettings_WriteInteger(s, QStringLiteral("Teqnique"), n);
    // The same four techniques whose formats ReadSettings reads; the key names are built in the
    // same way in both methods and have to stay equal.
    for (TExportTechnique t : {TExportTechnique::DS_AVI, TExportTechnique::DS_MPG, TExportTechnique::DS_MP3,
                               TExportTechnique::DS_WAV}) {
        const int32_t k = AVExportTechniqueSettingNumber(t);
        // MP3 and WAV write an empty video encoder, as they carry no pictures.
        GlobalSettings_WriteString(s, QStringLiteral("Video_Used_") + EncoderKeyPart(t) + QStringLiteral("_Codec"),
                                   t == TExportTechnique::DS_AVI || t == TExportTechnique::DS_MPG ? FVideoEncoders[k]
                                                                                                  : QString());
        GlobalSettings_WriteString(s, QStringLiteral("Audio_Used_") + EncoderKeyPart(t) + QStringLiteral("_Codec"),
                                   FAudioEncoders[k]);
        if (t == TExportTechnique::DS_AVI || t == TExportTechnique::DS_MPG)
            GlobalSettings_WriteString(s, QStringLiteral("FormatIndex_DSVideo") + EncoderKeyPart(t) + QStringLiteral("Filters"),
                                       FVideoFormats[k]);
        GlobalSettings_WriteString(s, QStringLiteral("FormatIndex_DSAudio") + EncoderKeyPart(t) + QStringLiteral("Filters"),
                                   FAudioFormats[k]);
    }
    GlobalSettings_WriteString(s, QStringLiteral("VideoSize"), ComboBox_VideoSize->currentText());
    GlobalSettings_WriteBool(s, QStringLiteral("Video_Included"), CheckBox_IncludeVideo->isChecked());
    GlobalSettings_WriteBool(s, QStringLiteral("Audio_Included"), CheckBox_IncludeAudio->isChecked());
    GlobalSettings_WriteBool(s, QStringLiteral("VideoAlignSize"), CheckBox_AlignVideoSize->isChecked());
    GlobalSettings_WriteFloat(s, QStringLiteral("FPS"), MouseUpDownEdit_Framerate->value());
    // Stored as a position in the list, as are the mixing mode and the sample format, so the order
    // of these entries is part of the settings.
    GlobalSettings_WriteInteger(s, QStringLiteral("SourceSurfaceFormat"), ComboBox_SourceFormat->currentIndex());
    GlobalSettings_WriteInteger(s, QStringLiteral("Audio_BuffersizeMS"),
                                MouseUpDownEdit_AudioBufferSize->text().toInt());
    // While WAV or MP3 is shown the edit holds the mixer's rate. The operator's own rate is stored
    // then, or it would be lost by closing the window.
    GlobalSettings_WriteString(s, QStringLiteral("Audio_Samplerate"),
                               FShowsTheMixersRate ? FOwnSampleRate
                                                   : MouseUpDownEdit_Audio_Samplerate->text());
    GlobalSettings_WriteBool(s, QStringLiteral("Audio_AdjustSettings"), CheckBox_AdjustAudioSettings->isChecked());
    GlobalSettings_WriteInteger(s, QStringLiteral("Audio_ChannelMixingMode"), ComboBox_Audio_ChannelMixingMode->currentIndex());
    GlobalSettings_WriteInteger(s, QStringLiteral("Audio_SampleFormat"), ComboBox_Audio_SampleFormat->currentIndex());
    // Muxer and file sink are stored by element name, with an empty text for the default, which
    // ReadSettings looks up again in the lists.
    GlobalSettings_WriteString(s, QStringLiteral("MuxerIndex"), ComboBox_MuxerList->currentData().toString());
    GlobalSettings_WriteString(s, QStringLiteral("FileSinkIndex"), ComboBox_FileSinkFilterlist->currentData().toString());
    GlobalSettings_WriteString(s, QStringLiteral("AMVideoCompression_Quality"),
                               MouseUpDownEdit_AMVideoCompression_Quality->text());
    GlobalSettings_WriteString(s, QStringLiteral("AMVideoCompression_KeyframeInterval"),
                               MouseUpDownEdit_AMVideoCompression_KeyframeInterval->text());
    GlobalSettings_WriteString(s, QStringLiteral("Video_Used_ASF_Quality"), MouseUpDownEdit_ASF_Video_Quality->text());
    GlobalSettings_WriteString(s, QStringLiteral("Video_Used_ASF_Bitrate"), MouseUpDownEdit_ASF_Video_Bitrate->text());
}

} // namespace marlith
