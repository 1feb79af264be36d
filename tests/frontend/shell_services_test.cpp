/*
 * Tests the shell services that open documents in a browser or an editor, pick the report file and
 * editor, start processes, read registry defaults and pass help contexts on. Each test runs on a
 * fresh ProgramFixture: its desktop fake records launches and can be told to fail through succeed,
 * and its message fake records boxes. init moves the current folder into the fixture's "docs"
 * folder so relative names resolve there. cleanup restores the folder and fails any test in which
 * the message fake flagged an unexpected call. One test swaps in the real desktop services to
 * start scripts for real.
 */
#include "shell_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <string>

#include "app_settings.h"
#include "fake_services.h"
#include "file_names.h"
#include "messages.h"
#include "named_files.h"
#include "platform/registry.h"

namespace reg = platform::registry;

namespace {

// Creates the key under the classes root and sets its unnamed ("") default value. A failed QVERIFY
// here returns only from this helper.
void SetRegDefault(const char* subkey, const std::string& value) {
  const std::optional<reg::Key> key = reg::CreateKey(reg::Root::kClassesRoot, subkey);
  QVERIFY(key.has_value());
  QVERIFY(reg::SetString(*key, "", value));
}

// The subkey uses backslashes to separate its parts.
const char* const kHttpCommand = "http\\shell\\open\\command";

}  // namespace

class ShellServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    fx_ = std::make_unique<fakes::ProgramFixture>();
    // The current folder is saved before it is changed, so cleanup can put it back.
    saved_cwd_ = QDir::currentPath();
    QDir().mkpath(fx_->Path(QStringLiteral("docs")));
    QVERIFY(QDir::setCurrent(fx_->Path(QStringLiteral("docs"))));
  }
  void cleanup() {
    QDir::setCurrent(saved_cwd_);
    // The unexpected flag is checked while the fixture still exists, since reset destroys it.
    QVERIFY(!fx_->messages.unexpected);
    fx_.reset();
  }

  // Names a shell would split or read as options reach the browser as one
  // absolute path.
  void browserGetsOneAbsoluteArgument_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << "my page.htm";
    QTest::newRow("quotes") << "it's \"quoted\".htm";
    QTest::newRow("semicolon") << "a;rm b.htm";
    QTest::newRow("command substitution") << "$(touch x).htm";
    QTest::newRow("leading dash") << "-rf.htm";
  }
  void browserGetsOneAbsoluteArgument() {
    QFETCH(QString, name);
    const QString browser = InstallBrowser();
    const QString document = fx_->Path(QStringLiteral("docs/") + name);
    fx_->WriteFile(document, "<p>x");
    // A different registered http command exists, yet the launch must go to the chosen browser:
    // DefaultBrowser takes precedence over the registry.
    SetRegDefault(kHttpCommand, "/usr/bin/other-browser %1");

    app::BrowseFile(name);  // relative to the current folder

    QCOMPARE(fx_->desktop.launches.size(), size_t{1});
    const auto& launch = fx_->desktop.launches[0];
    QCOMPARE(launch.program, browser);
    QCOMPARE(launch.arguments, QStringList{QFileInfo(document).absoluteFilePath()});
    // The leading slash means a name such as "-rf.htm" cannot reach the browser as an option.
    QVERIFY(launch.arguments[0].startsWith(QLatin1Char('/')));
    QVERIFY(fx_->messages.boxes.empty());
  }

  // A web address is passed on unchanged as the only argument, with its blanks, semicolon and
  // "$(z)" kept, and it is not made absolute.
  void browserGetsWebAddressAsIs() {
    const QString browser = InstallBrowser();
    const QString address = QStringLiteral("https://example.com/a b?x=1;y=$(z)");
    app::BrowseFile(address);
    QCOMPARE(fx_->desktop.launches.size(), size_t{1});
    QCOMPARE(fx_->desktop.launches[0].program, browser);
    QCOMPARE(fx_->desktop.launches[0].arguments, QStringList{address});
  }

  // Without a usable browser of its own the program asks the desktop to
  // open the target; the registered http command never takes part.
  void browseWithoutBrowserUsesDesktopOpener_data() {
    QTest::addColumn<QString>("browser");  // "" none, "removed" a deleted program
    QTest::addColumn<QString>("registered");
    QTest::addColumn<QString>("target");
    QTest::newRow("none") << ""
                          << ""
                          << "my page.htm";
    QTest::newRow("removed browser") << "removed"
                                     << ""
                                     << "my page.htm";
    QTest::newRow("registered command") << ""
                                        << "/usr/bin/browser -new %1"
                                        << "my page.htm";
    QTest::newRow("short registered command") << ""
                                              << "browse"
                                              << "my page.htm";
    QTest::newRow("web address") << ""
                                 << "/usr/bin/browser %1"
                                 << "http://example.com/x y";
  }
  void browseWithoutBrowserUsesDesktopOpener() {
    QFETCH(QString, browser);
    QFETCH(QString, registered);
    QFETCH(QString, target);
    // For "removed", a browser is installed and its file then deleted, so DefaultBrowser names a
    // program that no longer exists.
    if (browser == QLatin1String("removed")) {
      app::AppSettings.DefaultBrowser = InstallBrowser();
      QVERIFY(QFile::remove(app::AppSettings.DefaultBrowser));
    }
    if (!registered.isEmpty()) SetRegDefault(kHttpCommand, registered.toStdString());

    app::BrowseFile(target);

    QCOMPARE(fx_->desktop.launches.size(), size_t{1});
    const auto& launch = fx_->desktop.launches[0];
    // An empty program means the desktop opener was used. Its URL is the target itself for http
    // addresses and a file URL under "docs" for relative names.
    QVERIFY(launch.program.isEmpty());
    const QUrl want = target.startsWith(QLatin1String("http"))
                          ? QUrl(target)
                          : QUrl::fromLocalFile(fx_->Path(QStringLiteral("docs/") + target));
    QCOMPARE(launch.url, want);
    QVERIFY(fx_->messages.boxes.empty());
  }

  void browseFailureShowsNoBrowserError() {
    // With the desktop fake set to fail, exactly one box is shown, using the caption of error 15
    // in the catalogue and the error icon.
    fx_->desktop.succeed = false;
    app::BrowseFile(QStringLiteral("page.htm"));
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    const auto entry = app::CatalogueEntry(app::Catalogue::kError, 15, QString());
    QVERIFY(entry.has_value());
    QCOMPARE(fx_->messages.boxes[0].caption, entry->caption);
    QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kError);
  }

  void launchBrowserFailures_data() {
    QTest::addColumn<bool>("has_browser");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text_start");
    // The "no browser" row returns false, while a browser that fails to start still returns true;
    // both rows show one box.
    QTest::newRow("no browser") << false << false
                                << "Unable to load my page.htm. No browser could be found either "
                                   "as a default browser or as a system default browser.";
    QTest::newRow("browser did not start")
        << true << true << "Application was unable to launch the specified file";
  }
  void launchBrowserFailures() {
    QFETCH(bool, has_browser);
    QFETCH(bool, result);
    QFETCH(QString, text_start);
    if (has_browser) InstallBrowser();
    fx_->desktop.succeed = false;
    QWidget owner;
    QCOMPARE(app::LaunchBrowser(&owner, fx_->Path(QStringLiteral("docs/my page.htm"))), result);
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    const fakes::Box& box = fx_->messages.boxes[0];
    QCOMPARE(box.owner, &owner);
    QCOMPARE(box.caption, QStringLiteral("File load failed"));
    QCOMPARE(box.icon, app::BoxIcon::kError);
    // Only the start of the text is compared, and the full text is printed if it differs.
    QVERIFY2(box.text.startsWith(text_start), qPrintable(box.text));
  }

  // Names are relative to the "docs" folder; the report is the default one
  // in the program folder.
  void openInEditor_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("file_exists");  // the list, or the report
    QTest::addColumn<bool>("with_editor");
    QTest::addColumn<QString>("opens");  // "list", "report" or "" for a box
    QTest::addColumn<QString>("caption");
    // Lists are recognised by the .lst extension in any letter case. Any other name, or no name,
    // opens the report instead.
    QTest::newRow("list") << "site.lst" << true << false << "list"
                          << "";
    QTest::newRow("list in capitals") << "SITE.LST" << true << false << "list"
                                      << "";
    QTest::newRow("list with editor") << "my site.Lst" << true << true << "list"
                                      << "";
    QTest::newRow("list missing") << "site.lst" << false << false << ""
                                  << "Files list not found...aborting";
    QTest::newRow("list named in Latin-1")
        << app::DecodeFileName("caf\xE9.lst") << true << false << "list"
        << "";
    QTest::newRow("no name") << "" << true << false << "report"
                             << "";
    QTest::newRow("document") << "page.htm" << true << true << "report"
                              << "";
    QTest::newRow("report missing") << "" << false << false << ""
                                    << "Report not found...aborting";
  }
  void openInEditor() {
    QFETCH(QString, name);
    QFETCH(bool, file_exists);
    QFETCH(bool, with_editor);
    QFETCH(QString, opens);
    QFETCH(QString, caption);
    const QString list = fx_->Path(QStringLiteral("docs/") + name);
    const QString report = fx_->ProgramDir() + QStringLiteral("optrpt.txt");
    // For the missing rows file_exists is false, so neither the list nor the report is written.
    if (file_exists)
      fakes::WriteNamed(app::NativePath(opens == QLatin1String("list") ? list : report), "x");
    // The editor path contains a blank, and the editor is a separate program from any browser.
    const QString editor = fx_->Path(QStringLiteral("bin/my editor"));
    if (with_editor) {
      fx_->WriteFile(editor, "#!/bin/sh\n");
      QVERIFY(app::ini::WriteString("General Options", "ExternalEditor", editor));
    }
    QWidget owner;

    app::OpenInEditor(&owner, name);

    if (opens.isEmpty()) {
      QVERIFY(fx_->desktop.launches.empty());
      QCOMPARE(fx_->messages.boxes.size(), size_t{1});
      QCOMPARE(fx_->messages.boxes[0].owner, &owner);
      QCOMPARE(fx_->messages.boxes[0].caption, caption);
      QCOMPARE(fx_->messages.boxes[0].icon, app::BoxIcon::kError);
      // A non-empty name gets the list message with the name quoted; an empty name gets the report
      // message.
      const QString text =
          opens.isEmpty() && !name.isEmpty()
              ? QStringLiteral("The currently specified list (") + name +
                    QStringLiteral(") could not be found...unable to load into default editor.")
              : QStringLiteral(
                    "Either no compression report has been created for the current "
                    "file or list, or the last-generated report does not exist.");
      QCOMPARE(fx_->messages.boxes[0].text, text);
      return;
    }
    QVERIFY(fx_->messages.boxes.empty());
    QCOMPARE(fx_->desktop.launches.size(), size_t{1});
    const auto& launch = fx_->desktop.launches[0];
    // Both the list and the report are expected as absolute paths. A configured editor gets the
    // path as its only argument; otherwise the desktop opener gets LocalFileUrl of it.
    const QString target =
        QFileInfo(opens == QLatin1String("list") ? list : report).absoluteFilePath();
    if (with_editor) {
      QCOMPARE(launch.program, editor);
      QCOMPARE(launch.arguments, QStringList{target});
    } else {
      QVERIFY(launch.program.isEmpty());
      QCOMPARE(launch.url, app::LocalFileUrl(target));
    }
  }

  // The browser and the editor are started for real: each, in a folder
  // named in Latin-1, gets a document or list so named by the bytes of both
  // names, which the started script writes down.
  void latin1NamesReachStartedPrograms_data() {
    QTest::addColumn<QString>("program");  // "browser" or "editor"
    QTest::newRow("browser") << "browser";
    QTest::newRow("editor") << "editor";
  }
  // The folder and script names contain the non-ASCII byte 0xE9 and are made with the raw bytes
  // through mkdir, chmod and WriteNamed. They are handed to the settings through DecodeFileName.
  void latin1NamesReachStartedPrograms() {
    QFETCH(QString, program);
    const QByteArray root = app::NativePath(fx_->root.path());
    const QByteArray bin = root + "/bin \xE9";
    const QByteArray seen = root + "/seen.txt";
    QVERIFY(::mkdir(bin.constData(), 0755) == 0);
    const QByteArray script = bin + "/d\xE9mo";
    // The script writes $0 and $1 to a .part file and then renames it. Once seen.txt exists it is
    // therefore complete, which is what QTRY_VERIFY polls for.
    fakes::WriteNamed(script, "#!/bin/sh\nprintf '%s\\n%s' \"$0\" \"$1\" > " + seen +
                                  ".part && mv " + seen + ".part " + seen + "\n");
    QVERIFY(::chmod(script.constData(), 0755) == 0);
    const bool browser = program == QLatin1String("browser");
    const QByteArray target = root + "/docs/caf\xE9" + (browser ? ".htm" : ".lst");
    fakes::WriteNamed(target, "x");
    if (browser)
      app::AppSettings.DefaultBrowser = app::DecodeFileName(script);
    else
      QVERIFY(
          app::ini::WriteString("General Options", "ExternalEditor", app::DecodeFileName(script)));
    // The real desktop services replace the fake, so the launches list stays empty and the script
    // actually runs.
    app::Services().desktop = &app::RealDesktopServices();

    // The document by a name relative to the current folder, as the main
    // window's current file may be.
    if (browser)
      app::BrowseFile(app::DecodeFileName("caf\xE9.htm"));
    else
      app::OpenInEditor(nullptr, app::DecodeFileName(target));

    QTRY_VERIFY(::access(seen.constData(), F_OK) == 0);
    // The expected bytes are the script path, a newline, and the absolute target path. The browser
    // receives a relative name, and the path still arrives absolute.
    QCOMPARE(fakes::ReadNamed(seen), script + "\n" + target);
    QVERIFY(fx_->messages.boxes.empty());
  }

  // A program that cannot be run is a failure the caller hears of, as
  // QProcess reports it.
  void programThatCannotRunIsNotStarted() {
    // StartDetached fails both for a path that does not exist and for a script that this test
    // never makes executable.
    QVERIFY(!app::RealDesktopServices().StartDetached(fx_->Path(QStringLiteral("bin/missing")),
                                                      {QStringLiteral("/x")}));
    const QString plain = fx_->Path(QStringLiteral("bin/plain"));
    fx_->WriteFile(plain, "#!/bin/sh\n");
    QVERIFY(!app::RealDesktopServices().StartDetached(plain, {}));
  }

  void openInEditorStartFailure_data() {
    QTest::addColumn<bool>("with_editor");
    QTest::newRow("desktop opener") << false;
    QTest::newRow("configured editor") << true;
  }
  void openInEditorStartFailure() {
    QFETCH(bool, with_editor);
    // The default report exists and an empty name selects it, so the failure comes only from
    // starting the program.
    fx_->WriteFile(fx_->ProgramDir() + QStringLiteral("optrpt.txt"), "x");
    if (with_editor) {
      const QString editor = fx_->Path(QStringLiteral("bin/editor"));
      fx_->WriteFile(editor, "#!/bin/sh\n");
      QVERIFY(app::ini::WriteString("General Options", "ExternalEditor", editor));
    }
    // Both rows expect the same caption and text, whether or not an editor is configured.
    fx_->desktop.succeed = false;
    app::OpenInEditor(nullptr, QString());
    QCOMPARE(fx_->messages.boxes.size(), size_t{1});
    QCOMPARE(fx_->messages.boxes[0].caption, QStringLiteral("Unable to load file"));
    QCOMPARE(fx_->messages.boxes[0].text,
             QStringLiteral("Unable to load default text editor application. Either reinstall "
                            "Notepad with or verify your current file associations for your "
                            "default text editor."));
  }

  // "program" stands for the default report in the program folder.
  void getReportFileName_data() {
    QTest::addColumn<QString>("last_report");  // "@" is the fixture's root
    QTest::addColumn<QString>("want");
    QTest::newRow("not set") << ""
                             << "program";
    QTest::newRow("existing folder") << "@/reports/site.txt"
                                     << "@/reports/site.txt";
    QTest::newRow("report itself missing") << "@/reports/gone.txt"
                                           << "@/reports/gone.txt";
    QTest::newRow("folder removed") << "@/removed/site.txt"
                                    << "program";
    QTest::newRow("bare name") << "site.txt"
                               << "program";
    QTest::newRow("folder is a file") << "@/plain/site.txt"
                                      << "program";
  }
  void getReportFileName() {
    QFETCH(QString, last_report);
    QFETCH(QString, want);
    // "reports" exists; "removed" is created and then deleted; "plain" is a file, so
    // "@/plain/site.txt" has a file where its folder should be.
    QDir().mkpath(fx_->Path(QStringLiteral("reports")));
    QDir().mkpath(fx_->Path(QStringLiteral("removed")));
    QVERIFY(QDir(fx_->Path(QStringLiteral("removed"))).removeRecursively());
    fx_->WriteFile(fx_->Path(QStringLiteral("plain")), "x");
    const QString root = fx_->root.path();
    // replace changes the fetched copy in place, and that copy is the value stored as LastReport.
    if (!last_report.isEmpty())
      QVERIFY(app::ini::WriteString("Report Options", "LastReport",
                                    last_report.replace(QLatin1Char('@'), root)));
    // The stored report is kept whenever its folder exists, even if the report itself is missing.
    // Otherwise the result is optrpt.txt in the program folder, whose path ends with a separator.
    if (want == QLatin1String("program"))
      want = fx_->ProgramDir() + QStringLiteral("optrpt.txt");
    else
      want.replace(QLatin1Char('@'), root);
    QCOMPARE(app::GetReportFileName(), want);
  }

  void getReportEditor_data() {
    QTest::addColumn<QString>("editor");  // "@" is the fixture's root
    QTest::addColumn<bool>("kept");
    QTest::newRow("not set") << "" << false;
    QTest::newRow("existing") << "@/bin/my editor" << true;
    QTest::newRow("no longer exists") << "@/bin/removed" << false;
    QTest::newRow("a folder") << "@/bin" << false;
  }
  void getReportEditor() {
    QFETCH(QString, editor);
    QFETCH(bool, kept);
    // The result keeps the configured editor only when it names an existing file; a missing path
    // or a folder gives an empty string.
    fx_->WriteFile(fx_->Path(QStringLiteral("bin/my editor")), "#!/bin/sh\n");
    app::AppSettings.UseExternalEditor = true;  // not consulted
    editor.replace(QLatin1Char('@'), fx_->root.path());
    if (!editor.isEmpty())
      QVERIFY(app::ini::WriteString("General Options", "ExternalEditor", editor));
    QCOMPARE(app::GetReportEditor(), kept ? editor : QString());
  }

  void startProcess() {
    // A successful start returns 33 and a failed one returns -1. Both attempts are recorded as
    // launches, and the single argument keeps its blank.
    QCOMPARE(app::StartProcess(QStringLiteral("/bin/prog"), {QStringLiteral("a b")}), 33);
    fx_->desktop.succeed = false;
    QCOMPARE(app::StartProcess(QStringLiteral("/bin/prog"), {}), -1);
    QCOMPARE(fx_->desktop.launches.size(), size_t{2});
    QCOMPARE(fx_->desktop.launches[0].program, QStringLiteral("/bin/prog"));
    QCOMPARE(fx_->desktop.launches[0].arguments, QStringList{QStringLiteral("a b")});
  }

  void readRegDefault_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("subkey");
    QTest::addColumn<QString>("want");
    // The root must be spelled "HKEY_CLASSES_ROOT" exactly, while the subkey matches in any case.
    // Only the classes root holds the values, so the other roots give an empty string.
    QTest::newRow("registered") << "HKEY_CLASSES_ROOT"
                                << "http\\shell\\open\\command"
                                << "\"/opt/web browser\" %1";
    QTest::newRow("names in other case") << "HKEY_CLASSES_ROOT"
                                         << "HTTP\\Shell\\Open\\Command"
                                         << "\"/opt/web browser\" %1";
    QTest::newRow("cut at zero") << "HKEY_CLASSES_ROOT"
                                 << "txtfile\\shell\\open\\command"
                                 << "/usr/bin/editor %1";
    QTest::newRow("missing key") << "HKEY_CLASSES_ROOT"
                                 << "ftp\\shell\\open\\command"
                                 << "";
    QTest::newRow("no default value") << "HKEY_CLASSES_ROOT"
                                      << "http\\shell"
                                      << "";
    QTest::newRow("other root") << "HKEY_CURRENT_USER"
                                << "http\\shell\\open\\command"
                                << "";
    QTest::newRow("unknown root") << "HKCR"
                                  << "http\\shell\\open\\command"
                                  << "";
  }
  void readRegDefault() {
    QFETCH(QString, root);
    QFETCH(QString, subkey);
    QFETCH(QString, want);
    SetRegDefault(kHttpCommand, "\"/opt/web browser\" %1");
    // The length 23 covers the 18 characters of "/usr/bin/editor %1", a zero byte and "junk". The
    // value read back stops at the zero byte.
    SetRegDefault("txtfile\\shell\\open\\command", std::string("/usr/bin/editor %1\0junk", 23));
    QCOMPARE(app::ReadRegDefault(root, subkey), want);
  }

  void helpContextsReachHelpService() {
    QWidget owner;
    // Each context number, with its owner or a null owner, reaches the help fake unchanged and in
    // call order.
    app::ShowHelpContext(&owner, 20200);
    app::ShowHelpContext(nullptr, 66000);
    QCOMPARE(fx_->help.calls.size(), size_t{2});
    QCOMPARE(fx_->help.calls[0].owner, &owner);
    QCOMPARE(fx_->help.calls[0].context, 20200);
    QCOMPARE(fx_->help.calls[1].owner, nullptr);
    QCOMPARE(fx_->help.calls[1].context, 66000);
  }

 private:
  // A browser program of the user's choice.
  QString InstallBrowser() {
    // The path contains a blank; the file is written as a shell script and recorded as
    // DefaultBrowser.
    const QString browser = fx_->Path(QStringLiteral("bin/web browser"));
    fx_->WriteFile(browser, "#!/bin/sh\n");
    app::AppSettings.DefaultBrowser = browser;
    return browser;
  }

  std::unique_ptr<fakes::ProgramFixture> fx_;
  QString saved_cwd_;
};

QTEST_MAIN(ShellServicesTest)
#include "shell_services_test.moc"
