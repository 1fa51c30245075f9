/*
 * Applies language files to real Qt widgets and writes widget texts back into such files. A sample
 * dialog supplies named controls, and keys of the form class.component.property are matched
 * against its class chain and object names, after which the tests read the widgets or the saved
 * bytes. Loading always comes before translating, because a form is changed only when it is
 * translated and not when the language switches. The engine is shared by the whole process, so the
 * fixture clears the language around every test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "LangChanger.h"

namespace
{
using namespace Qt::StringLiterals;

// A small form as the designer would build it: every designed widget has its objectName.
class TDlgLangSample : public QDialog
{
    Q_OBJECT

public:
    // The object names set here are the middle part of the keys in the language file, so the two
    // have to be changed together.
    TDlgLangSample()
    {
        setWindowTitle(u"Sample"_s);
        auto* layout = new QVBoxLayout(this);
        btnCancel = Add<QPushButton>(layout, u"btnCancel"_s);
        btnCancel->setText(u"Cancel"_s);
        btnCancel->setToolTip(u"Closes the dialog"_s);
        lblInfo = Add<QLabel>(layout, u"lblInfo"_s);
        lblInfo->setText(u"Info"_s);
        // Has no text at first, so whatever it shows later came from a translation.
        lblFooter = Add<QLabel>(layout, u"lblFooter"_s);
        gbOptions = Add<QGroupBox>(layout, u"gbOptions"_s);
        gbOptions->setTitle(u"Options"_s);
        auto* options = new QVBoxLayout(gbOptions);
        // This control and the combo box sit inside the group box. The language file names the
        // edit without the group and the combo box through it, so both ways of writing a key are
        // covered.
        edtSearch = new QLineEdit(gbOptions);
        edtSearch->setObjectName(u"edtSearch"_s);
        edtSearch->setPlaceholderText(u"Search"_s);
        options->addWidget(edtSearch);
        cbMode = new QComboBox(gbOptions);
        cbMode->setObjectName(u"cbMode"_s);
        // The item data and a selection other than the first one make it visible whether a
        // translation renames the items or clears and refills the list.
        cbMode->addItem(u"Fast"_s, 10);
        cbMode->addItem(u"Slow"_s, 20);
        cbMode->addItem(u"Off"_s, 30);
        cbMode->setCurrentIndex(1);
        options->addWidget(cbMode);
        lbItems = Add<QListWidget>(layout, u"lbItems"_s);
        lbItems->addItems({u"one"_s});
        pcPages = Add<QTabWidget>(layout, u"pcPages"_s);
        // Created without a parent because addTab takes the page over. The caption of a page is
        // stored in the tab widget, although the key names the page.
        tsGeneral = new QWidget;
        tsGeneral->setObjectName(u"tsGeneral"_s);
        pcPages->addTab(tsGeneral, u"General"_s);
        actRefresh = new QAction(u"Refresh"_s, this);
        actRefresh->setObjectName(u"actRefresh"_s);
        actRefresh->setToolTip(u"Refresh now"_s);
        tbRefresh = Add<QToolButton>(layout, u"tbRefresh"_s);
        // The button takes its text and tool tip from the action, so translating the action is
        // enough and the button needs no key.
        tbRefresh->setDefaultAction(actRefresh);
    }

    // The dialog is the parent of each widget created here and deletes it, so the pointers kept
    // below are never freed by hand.
    template <typename TWidget> TWidget* Add(QVBoxLayout* layout, const QString& name)
    {
        auto* widget = new TWidget(this);
        widget->setObjectName(name);
        layout->addWidget(widget);
        return widget;
    }

    QPushButton* btnCancel;
    QLabel* lblInfo;
    QLabel* lblFooter;
    QGroupBox* gbOptions;
    QLineEdit* edtSearch;
    QComboBox* cbMode;
    QListWidget* lbItems;
    QTabWidget* pcPages;
    QWidget* tsGeneral;
    QAction* actRefresh;
    QToolButton* tbRefresh;
};

// Adds no Q_OBJECT, so its meta-object still carries the base name; the engine has to find the
// derived name through the C++ type.
class TDlgLangSampleDerived : public TDlgLangSample
{
};

// Derives from QWidget and not QDialog, which puts it under the generic "Frame" keys instead of
// the "Form" ones.
class TLangSampleFrame : public QWidget
{
public:
    TLangSampleFrame()
    {
        lblTitle = new QLabel(this);
        lblTitle->setObjectName(u"lblTitle"_s);
    }
    QLabel* lblTitle;
};

// Collects the displayed texts in list order, so one comparison covers the count, the order and
// the wording.
QStringList LangSampleComboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

class LangChangerForms : public ::testing::Test
{
protected:
    void SetUp() override { TLangChanger::Instance().SetLangFile(QString()); }
    void TearDown() override { TLangChanger::Instance().SetLangFile(QString()); }

    // Replaces a file of the same name; the QFile destructor closes it before the path is used.
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Gives an empty array if the file cannot be opened, so a missing file fails the comparison
    // that follows.
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
};

// Besides the useful keys, the file holds entries that must be passed over quietly: an unknown
// component, an unsupported property (Width), a size that is not a number and a key without a dot.
// "BTNCANCEL.hint" is written in the wrong case on purpose, since component and property names
// match regardless of case. lblInfo has a specific and a generic caption to show which one wins.
const char* const LangSampleLanguageFile = "[Translations]\n"
                                           "DlgLangSample.Caption=Beispiel\n"
                                           "DlgLangSample.btnCancel.Caption=Abbrechen\n"
                                           "DlgLangSample.BTNCANCEL.hint=Schliesst{ENTER}den Dialog\n"
                                           "DlgLangSample.edtSearch.TextHint=Suchen\n"
                                           "DlgLangSample.gbOptions.Caption=Optionen\n"
                                           "DlgLangSample.gbOptions.cbMode.Items=Schnell , Langsam , Aus\n"
                                           "DlgLangSample.lbItems.Items=\"a,b\",c\n"
                                           "DlgLangSample.tsGeneral.Caption=Allgemein\n"
                                           "DlgLangSample.actRefresh.Caption=Aktualisieren\n"
                                           "DlgLangSample.Font.Size=14\n"
                                           "DlgLangSample.lblInfo.Font.Size=big\n"
                                           "DlgLangSample.lblInfo.Caption=Spezifisch\n"
                                           "Form.lblInfo.Caption=Allgemein\n"
                                           "Form.lblFooter.Caption=Fuss\n"
                                           "DlgLangSample.nothing.Caption=x\n"
                                           "DlgLangSample.btnCancel.Width=5\n"
                                           "DlgLangSample.Colour.Size=5\n"
                                           "DlgLangSampleDerived.Caption=Abgeleitet\n"
                                           "LangSampleFrame.lblTitle.Caption=Rahmen\n"
                                           "Frame.Hint=Jeder Rahmen\n"
                                           "NoDotKey=x\n";

// Covers the properties one by one on the dialog, then the class chain on a derived dialog and on
// a frame.
TEST_F(LangChangerForms, TranslatesCaptionsHintsItemsAndFontSizeByNameAndClassChain)
{
    TLangChanger& engine = TLangChanger::Instance();
    TDlgLangSample dialog;
    engine.TranslateForm(&dialog); // no language: nothing changes
    EXPECT_EQ(dialog.windowTitle(), u"Sample"_s);

    engine.SetLangFile(WriteFile(u"de.lng"_s, LangSampleLanguageFile));
    QFont labelFont = dialog.lblInfo->font();
    labelFont.setPointSize(11); // its own size, so the form's new size does not reach it
    dialog.lblInfo->setFont(labelFont);
    engine.TranslateForm(&dialog);

    EXPECT_EQ(dialog.windowTitle(), u"Beispiel"_s);
    EXPECT_EQ(dialog.btnCancel->text(), u"Abbrechen"_s);
    EXPECT_EQ(dialog.btnCancel->toolTip(), u"Schliesst\nden Dialog"_s);
    EXPECT_EQ(dialog.edtSearch->placeholderText(), u"Suchen"_s);
    EXPECT_EQ(dialog.gbOptions->title(), u"Optionen"_s);
    // The items are split at the commas without trimming, so the blanks written in the file appear
    // in the texts.
    EXPECT_EQ(LangSampleComboItems(dialog.cbMode), (QStringList{u"Schnell "_s, u" Langsam "_s, u" Aus"_s}));
    EXPECT_EQ(dialog.cbMode->currentIndex(), 1); // renamed in place: selection and data stay
    EXPECT_EQ(dialog.cbMode->itemData(2).toInt(), 30);
    // The list grows from one item to the two in the file, so its length follows the translation.
    // The assertion also guards the access to item 0.
    ASSERT_EQ(dialog.lbItems->count(), 2);
    EXPECT_EQ(dialog.lbItems->item(0)->text(), u"a,b"_s);
    EXPECT_EQ(dialog.pcPages->tabText(0), u"Allgemein"_s);
    EXPECT_EQ(dialog.actRefresh->text(), u"Aktualisieren"_s);
    EXPECT_EQ(dialog.tbRefresh->text(), u"Aktualisieren"_s);
    // The size under the dialog's own Font key applies to the form itself, while a label with its
    // own size keeps 11.
    EXPECT_EQ(dialog.font().pointSize(), 14);
    EXPECT_EQ(dialog.lblInfo->font().pointSize(), 11);  // "big" is not an integer
    EXPECT_EQ(dialog.lblInfo->text(), u"Spezifisch"_s); // the form's own key beats "Form"
    EXPECT_EQ(dialog.lblFooter->text(), u"Fuss"_s);
    EXPECT_TRUE(dialog.toolTip().isEmpty()); // "Frame" keys do not reach forms

    // Its own caption key comes first in the chain; for the button no derived key exists, so the
    // search moves on to the base class.
    TDlgLangSampleDerived derived;
    engine.TranslateForm(&derived);
    EXPECT_EQ(derived.windowTitle(), u"Abgeleitet"_s);
    EXPECT_EQ(derived.btnCancel->text(), u"Abbrechen"_s); // inherited from the base class's keys

    TLangSampleFrame frame;
    // A widget that is not a form is translated directly. Its label is found by the specific class
    // name and its hint by the generic one.
    engine.TranslateComponent(&frame);
    EXPECT_EQ(frame.lblTitle->text(), u"Rahmen"_s);
    EXPECT_EQ(frame.toolTip(), u"Jeder Rahmen"_s);
}

TEST_F(LangChangerForms, NullFormTranslatesEveryOpenFormAndLocalizeFormNeedsTheEngine)
{
    TDlgLangSample sample;
    // Has no class of its own, so only the generic "Form" keys can reach it.
    QDialog plain;
    auto* footer = new QLabel(u"Footer"_s, &plain);
    // Written in capitals to show that an object name matches the key "lblFooter" in any case.
    footer->setObjectName(u"LBLFOOTER"_s);
    const QString path = WriteFile(u"de.lng"_s, LangSampleLanguageFile);

    // With the engine gone, LocalizeForm must leave the form alone and must not create a new
    // engine as a side effect.
    TLangChanger::ReleaseInstance();
    LocalizeForm(&sample);
    EXPECT_FALSE(TLangChanger::IsInstanceAlive());
    EXPECT_EQ(sample.windowTitle(), u"Sample"_s);

    TLangChanger::Instance().SetLangFile(path);
    // Neither dialog has been shown, and both are still translated: a null form stands for the
    // existing top-level forms, not just the visible ones.
    LocalizeForm(nullptr);
    EXPECT_EQ(sample.windowTitle(), u"Beispiel"_s);
    EXPECT_EQ(footer->text(), u"Fuss"_s);
    EXPECT_EQ(plain.windowTitle(), QString()); // DlgLangSample keys stay with their class
    EXPECT_EQ(TranslateText(u"a{ENTER}b"_s), u"a\nb"_s);
}

// Writes the texts of one dialog into an existing file, then loads that file and applies it to a
// second dialog.
TEST_F(LangChangerForms, SavePropertiesWritesANativeFileThatTranslatesTheFormBack)
{
    // The file already has a message, a foreign key and an outdated caption: the first two must
    // survive the save and the third must be replaced.
    const QString path = WriteFile(u"Native.lng"_s, "[Messages]\nYes=Ja\n[Translations]\nOther.Caption=Keep\n"
                                                    "DlgLangSample.Caption=Replaced\n");
    TDlgLangSample source;
    // A line break cannot stand inside a value, so it has to be saved as {ENTER} and come back as
    // a break.
    source.btnCancel->setToolTip(u"Line one\nLine two"_s);
    source.lblFooter->setText(u"   "_s); // blank texts are not written

    TLangChanger& engine = TLangChanger::Instance();
    engine.SaveProperties(&source, {TSaveKindProperties::skStringProperties}, path);
    const QByteArray bytes = ReadFile(path);
    // The caption is replaced at its old position, after Other.Caption, so saving again does not
    // reorder the entries of a translator.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Messages]\r\nYes=Ja\r\n\r\n[Translations]\r\nOther.Caption=Keep\r\n"
                                 "DlgLangSample.Caption=Sample\r\n"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n"));
    const QString text = QString::fromUtf8(bytes);
    for (const QString& line :
         {u"DlgLangSample.btnCancel.Caption=Cancel"_s, u"DlgLangSample.btnCancel.Hint=Line one{ENTER}Line two"_s,
          u"DlgLangSample.edtSearch.TextHint=Search"_s, u"DlgLangSample.gbOptions.Caption=Options"_s,
          u"DlgLangSample.tsGeneral.Caption=General"_s, u"DlgLangSample.actRefresh.Hint=Refresh now"_s})
        EXPECT_TRUE(text.contains(line + u"\r\n"_s)) << line.toStdString();
    EXPECT_FALSE(text.contains(u"lblFooter"_s));
    EXPECT_FALSE(text.contains(u"tbRefresh.Caption"_s)); // the action's texts belong to the action
    EXPECT_FALSE(text.contains(u"Font.Size"_s));         // integers were not asked for

    // 3 sets the two lowest bits and so asks for strings and integers together; the font size,
    // absent from the previous save, now appears.
    engine.SaveProperties(&source, TSaveKind::FromBits(3), path);
    EXPECT_TRUE(
        QString::fromUtf8(ReadFile(path))
            .contains(u"DlgLangSample.btnCancel.Font.Size="_s + QString::number(source.btnCancel->font().pointSize())));

    // Every text checked below is overwritten with "x" first, so a match can only come from the
    // file and not from the constructor.
    TDlgLangSample target;
    target.setWindowTitle(u"x"_s);
    target.btnCancel->setText(u"x"_s);
    target.btnCancel->setToolTip(u"x"_s);
    target.gbOptions->setTitle(u"x"_s);
    target.pcPages->setTabText(0, u"x"_s);
    // The saves must be finished before this call, because setting the same path again later would
    // not read the file a second time.
    engine.SetLangFile(path);
    engine.TranslateForm(&target);
    EXPECT_EQ(target.windowTitle(), u"Sample"_s);
    EXPECT_EQ(target.btnCancel->text(), u"Cancel"_s);
    EXPECT_EQ(target.btnCancel->toolTip(), u"Line one\nLine two"_s);
    EXPECT_EQ(target.gbOptions->title(), u"Options"_s);
    EXPECT_EQ(target.pcPages->tabText(0), u"General"_s);
    EXPECT_EQ(TLangChanger::T(u"Yes"_s), u"Ja"_s);
}

// Saving merges into the existing content. If that content cannot be decoded, writing would lose
// it, so the call throws and the file stays as it was, byte for byte.
TEST_F(LangChangerForms, SavePropertiesNeverOverwritesAFileItCannotRead)
{
    const QByteArray broken("[Translations]\nA.Caption=\xFF\n");
    const QString path = WriteFile(u"Native.lng"_s, broken);
    TDlgLangSample source;
    EXPECT_THROW(TLangChanger::Instance().SaveProperties(&source, {TSaveKindProperties::skStringProperties}, path),
                 ELangFileError);
    EXPECT_EQ(ReadFile(path), broken);
}

// A Begin/End pair suspends painting only if the form is visible at the start, and pairs can be
// nested.
TEST_F(LangChangerForms, UpdateHelperSwitchesPaintingOffOnlyForAVisibleForm)
{
    TDlgLangSample dialog;
    // For a hidden form the helper just records that state, and its EndUpdate has nothing to
    // switch back on.
    TFormUpdateHelper hidden = TFormUpdateHelper::BeginUpdate(&dialog);
    EXPECT_FALSE(hidden.FWasVisible);
    hidden.EndUpdate();

    dialog.show();
    TFormUpdateHelper outer = TFormUpdateHelper::BeginUpdate(&dialog);
    EXPECT_TRUE(outer.FWasVisible);
    EXPECT_FALSE(dialog.updatesEnabled());
    // Begins while painting is already off, so its EndUpdate must not turn it on. Only the outer
    // pair, which switched painting off, restores it.
    TFormUpdateHelper inner = TFormUpdateHelper::BeginUpdate(&dialog);
    inner.EndUpdate();
    EXPECT_FALSE(dialog.updatesEnabled()); // the outer bracket still holds
    outer.EndUpdate();
    EXPECT_TRUE(dialog.updatesEnabled());
}
} // namespace

#include "LangChanger.FormTests.moc"
