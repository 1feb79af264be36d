// LoadSettings against settings files written by the tests: each key's
// reading rule, the checks on remembered files, and the editor fallback.

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "app_settings.h"
#include "brevix.h"
#include "fake_services.h"
#include "named_files.h"
#include "platform/registry.h"

using app::AppSettings;

// Each slot gets a new ProgramFixture from init and loses it in cleanup, so no slot sees the files
// or recorded boxes of another. app::LoadSettings fills the global AppSettings and the app::
// globals (UsedOnce, CurrentFile, OutputDir), and the slots check those globals right after the
// call.
class AppSettingsTest : public QObject {
  Q_OBJECT

 private:
  // Owned per test; supplies the settings path, the program folder, scratch paths and the record
  // of shown message boxes.
  std::unique_ptr<fakes::ProgramFixture> fx_;

  // Writes the exact bytes given, so a test controls the line ends, the sections and the spelling
  // of each key that LoadSettings will then read.
  void WriteIni(const QByteArray& text) { fakes::ProgramFixture::WriteFile(fx_->IniPath(), text); }

 private slots:
  void init() { fx_ = std::make_unique<fakes::ProgramFixture>(); }
  void cleanup() { fx_.reset(); }

  // With no settings file, LoadSettings still succeeds, writes a default file into the program
  // folder and shows one information box; every key then reads as its built-in default.
  void missingFileGetsSafePresetAndDefaults() {
    QVERIFY(app::LoadSettings());
    QCOMPARE(AppSettings.IniPath, fx_->ProgramDir() + QStringLiteral("WebBrevix.ini"));
    QCOMPARE(AppSettings.OptionSource, AppSettings.IniPath);

    // The reference comes from the same template writer, so the created file is held to byte
    // equality with it rather than to text kept in this test; a nonzero return is taken as
    // success.
    const QString reference = fx_->Path(QStringLiteral("reference.ini"));
    QVERIFY(WriteSwitchTemplate(QFile::encodeName(reference).constData(), 2) != 0);
    QCOMPARE(fakes::ProgramFixture::ReadFile(AppSettings.IniPath),
             fakes::ProgramFixture::ReadFile(reference));
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Default WebBrevix.ini created"));
    QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kInformation);

    // Defaults that are on when the file had to be created.
    for (bool on : {AppSettings.CompressSource, AppSettings.CreateBackup,
                    AppSettings.OverwritePrompt, AppSettings.OutputReport,
                    AppSettings.StatisticsByFile, AppSettings.BriefReport, AppSettings.RecycleFiles,
                    AppSettings.ShowPreviewDlg, AppSettings.UseExternalEditor,
                    AppSettings.BoldFonts, AppSettings.BrowseReportPrompt})
      QVERIFY(on);
    // Defaults that are off, including the global UsedOnce flag.
    for (bool off : {AppSettings.ExpertMode, AppSettings.CloseOnEscape, AppSettings.AppendReports,
                     app::UsedOnce})
      QVERIFY(!off);
    // A fresh file remembers no document and no output folder.
    QVERIFY(app::CurrentFile.isEmpty());
    QVERIFY(app::OutputDir.isEmpty());
  }

  // A folder where the settings file belongs is no settings file: the
  // rebuild fails, and the box says so and names the file.
  void folderInPlaceOfTheFileIsReported() {
    // A folder made at the settings path stands where the file should be written.
    QVERIFY(QDir().mkpath(fx_->IniPath()));
    QVERIFY(app::LoadSettings());
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    const fakes::Box& box = fx_->messages.boxes[0];
    QCOMPARE(box.caption, QStringLiteral("Settings file not created"));
    QCOMPARE(box.icon, app::BoxIcon::kError);
    // The box must name the path and say that a folder is in the way, not merely report a failure.
    QVERIFY2(box.text.contains(AppSettings.IniPath), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("folder")), qPrintable(box.text));
    // The folder is left where it was and nothing was written inside it.
    QVERIFY(QFileInfo(fx_->IniPath()).isDir());
    QVERIFY(QDir(fx_->IniPath()).isEmpty());
    // The front end's keys read as their defaults.
    QVERIFY(AppSettings.CreateBackup);
    QVERIFY(AppSettings.CompressSource);
  }

  // An existing file is read only: its bytes, CR LF line ends included, stay as written, and no
  // box is shown.
  void existingFileIsNeitherRewrittenNorAnnounced() {
    WriteIni("[General Options]\r\nExpertMode=1\r\n");
    QVERIFY(app::LoadSettings());
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(fakes::ProgramFixture::ReadFile(AppSettings.IniPath),
             QByteArray("[General Options]\r\nExpertMode=1\r\n"));
    QVERIFY(AppSettings.ExpertMode);
  }

  // A program folder named in Latin-1 holds its settings file as any other
  // does: a missing one is made and announced once, an existing one is
  // read and left as it is.
  void programFolderNamedInLatin1() {
    // The folder name is built from raw bytes with encodeName rather than as a QString, so the
    // name on disk is exactly these bytes.
    const QByteArray folder = QFile::encodeName(fx_->root.path()) + "/progr\xE0m";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    qputenv("WEBBREVIX_PROGRAM_DIR", folder + '/');
    QVERIFY(app::LoadSettings());
    // Compared through NativePath so the check is on the bytes of the name, not on a decoded
    // QString.
    QCOMPARE(app::NativePath(AppSettings.IniPath), folder + "/WebBrevix.ini");
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Default WebBrevix.ini created"));

    // Cleared so the second load is checked for showing no box on its own.
    fx_->messages.boxes.clear();
    fakes::WriteNamed(folder + "/WebBrevix.ini", "[General Options]\r\nExpertMode=1\r\n");
    QVERIFY(app::LoadSettings());
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(fakes::ReadNamed(folder + "/WebBrevix.ini"),
             QByteArray("[General Options]\r\nExpertMode=1\r\n"));
    QVERIFY(AppSettings.ExpertMode);
  }

  // "Equal to 1" keys read a stored 2 as off; "greater than 0" keys read it
  // as on; negatives and text are off under both.
  void readingRules_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");
    // equal_to_one selects the rule: true means only "1" reads as on; false means any value
    // greater than 0 does.
    const struct {
      const char* section;
      const char* key;
      bool equal_to_one;
    } keys[] = {
        {"General Options", "UsedOnce", true},
        {"General Options", "CloseOnEscape", true},
        {"General Options", "ExpertMode", true},
        {"General Options", "BoldFonts", true},
        {"General Options", "ShowPreviewDlg", false},
        {"General Options", "UseExternalEditor", false},
        {"Backup Options", "CreateBackup", true},
        {"Backup Options", "CompressSource", true},
        {"Backup Options", "OverwritePrompt", true},
        {"Report Options", "BrowseReportPrompt", false},
        {"Report Options", "OutputReport", false},
        {"Report Options", "StatisticsByFile", false},
        {"Report Options", "AppendReports", false},
        {"Settings", "RecycleFiles", true},
    };
    for (const auto& k : keys) {
      // Five values for each of the 14 keys give 70 rows.
      for (const char* value : {"1", "2", "0", "-1", "abc"}) {
        // Worked case: CreateBackup=2 expects false, OutputReport=2 expects true, and "abc" or
        // "-1" expect false under both rules.
        const bool expected = k.equal_to_one ? QByteArray(value) == "1"
                                             : QByteArray(value) == "1" || QByteArray(value) == "2";
        // Rows are named "key=value", for example "ExpertMode=-1".
        QTest::addRow("%s=%s", k.key, value) << QByteArray(k.section) << QByteArray(k.key)
                                             << QByteArray(value) << expected;
      }
    }
  }
  void readingRules() {
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    // The file holds just the row's section and key; every other key reads its default, and only
    // the row's key is compared.
    WriteIni("[" + section + "]\r\n" + key + "=" + value + "\r\n");
    app::LoadSettings();
    // at() throws for a name that is missing, so every key in the data table needs an entry here.
    const std::map<QByteArray, bool> read = {
        {"UsedOnce", app::UsedOnce},
        {"CloseOnEscape", AppSettings.CloseOnEscape},
        {"ExpertMode", AppSettings.ExpertMode},
        {"BoldFonts", AppSettings.BoldFonts},
        {"ShowPreviewDlg", AppSettings.ShowPreviewDlg},
        {"UseExternalEditor", AppSettings.UseExternalEditor},
        {"CreateBackup", AppSettings.CreateBackup},
        {"CompressSource", AppSettings.CompressSource},
        {"OverwritePrompt", AppSettings.OverwritePrompt},
        {"BrowseReportPrompt", AppSettings.BrowseReportPrompt},
        {"OutputReport", AppSettings.OutputReport},
        {"StatisticsByFile", AppSettings.StatisticsByFile},
        {"AppendReports", AppSettings.AppendReports},
        {"RecycleFiles", AppSettings.RecycleFiles},
    };
    QCOMPARE(read.at(key), expected);
  }

  // BriefReport is the inverse of WriteDetailedStats (greater than 0).
  void briefReportIsInverted_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("brief");
    QTest::newRow("1") << QByteArray("WriteDetailedStats=1\n") << false;
    QTest::newRow("2") << QByteArray("WriteDetailedStats=2\n") << false;
    QTest::newRow("0") << QByteArray("WriteDetailedStats=0\n") << true;
    QTest::newRow("-1") << QByteArray("WriteDetailedStats=-1\n") << true;
    // With the section present but the key absent, BriefReport reads as on.
    QTest::newRow("missing") << QByteArray() << true;
  }
  void briefReportIsInverted() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, brief);
    // LF-only line ends are used here, so the reader is shown to take them as well as CR LF.
    WriteIni("[Report Options]\n" + ini);
    app::LoadSettings();
    QCOMPARE(AppSettings.BriefReport, brief);
  }

  // A remembered file must be a file and a remembered folder a folder.
  void rememberedPathsAreChecked() {
    const QString doc = fx_->Path(QStringLiteral("site/index.html"));
    const QString out = fx_->Path(QStringLiteral("out"));
    fakes::ProgramFixture::WriteFile(doc, "<p>x");
    QVERIFY(QDir().mkpath(out));
    // Paths go in through encodeName, the same bytes the program reads back.
    const auto ini = [](const QString& file, const QString& dir) {
      return "[General Options]\nLastCompressedFile=" + QFile::encodeName(file) +
             "\nOutputDirectory=" + QFile::encodeName(dir) + "\n";
    };

    WriteIni(ini(doc, out));
    app::LoadSettings();
    QCOMPARE(app::CurrentFile, doc);
    QCOMPARE(app::OutputDir, out);

    // Swapped: a folder is no current file, a file no output folder.
    WriteIni(ini(out, doc));
    app::LoadSettings();
    QVERIFY(app::CurrentFile.isEmpty());
    QVERIFY(app::OutputDir.isEmpty());

    // The document is removed and out/gone was never made, so neither remembered path exists and
    // both are dropped.
    QVERIFY(QFile::remove(doc));
    WriteIni(ini(doc, out + QStringLiteral("/gone")));
    app::LoadSettings();
    QVERIFY(app::CurrentFile.isEmpty());
    QVERIFY(app::OutputDir.isEmpty());
  }

  // The fallback editor comes from the command registered under the classes root for "txtfile";
  // the test registers one and later removes it.
  void externalEditorAndItsFallback() {
    const QString editor = fx_->Path(QStringLiteral("bin/editor"));
    // Only the file's existence and path matter; its content is never run.
    fakes::ProgramFixture::WriteFile(editor, "#!/bin/sh\n");
    auto key = platform::registry::CreateKey(platform::registry::Root::kClassesRoot,
                                             "txtfile\\shell\\open\\command");
    QVERIFY(key.has_value());
    // The empty value name sets the key's default value, the one the fallback reads.
    QVERIFY(platform::registry::SetString(*key, "", "/usr/bin/gedit --new %1 %2"));

    // An existing editor is taken as it is.
    WriteIni("[General Options]\nExternalEditor=" + QFile::encodeName(editor) + "\n");
    app::LoadSettings();
    QCOMPARE(AppSettings.ExternalEditor, editor);

    // A missing one falls back to the registered command, cut before its
    // first "%" (the blank before it stays).
    WriteIni("[General Options]\nExternalEditor=/nowhere/editor\n");
    app::LoadSettings();
    // Worked case: "/usr/bin/gedit --new %1 %2" cut before its first "%" leaves "/usr/bin/gedit
    // --new ".
    QCOMPARE(AppSettings.ExternalEditor, QStringLiteral("/usr/bin/gedit --new "));

    // With UseExternalEditor off nothing is read, not even a valid path.
    WriteIni("[General Options]\nUseExternalEditor=0\nExternalEditor=" +
             QFile::encodeName(editor) + "\n");
    app::LoadSettings();
    QVERIFY(AppSettings.ExternalEditor.isEmpty());

    // Without a registered command the field stays empty.
    QVERIFY(platform::registry::DeleteKey(platform::registry::Root::kClassesRoot, "txtfile"));
    WriteIni("[General Options]\nExternalEditor=\n");
    app::LoadSettings();
    QVERIFY(AppSettings.ExternalEditor.isEmpty());
  }

  void textValuesAreReadWhole() {
    // A path of 305 characters checks that DefaultBrowser is read whole and not cut short.
    const QString browser = QStringLiteral("/opt/") + QString(300, QLatin1Char('b'));
    WriteIni("[General Options]\nDefaultBrowser=" + QFile::encodeName(browser) + "\n");
    app::LoadSettings();
    QCOMPARE(AppSettings.DefaultBrowser, browser);
  }
};

QTEST_MAIN(AppSettingsTest)
#include "app_settings_test.moc"
