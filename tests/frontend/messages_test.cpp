// The message catalogues: every entry letter for letter,
// through the routines and the recording message service, and the real
// QMessageBox offscreen for the plain-text and owner rules.
//
// The expected texts below are written out independently (with "{arg}"
// where the argument goes), not taken from messages.cpp, so a slip in either
// one shows here.

#include "messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <set>

#include "fake_services.h"
#include "services.h"

using app::BoxButtons;
using app::BoxIcon;
using app::Catalogue;

namespace {

struct Expected {
  Catalogue catalogue;
  int code;
  const char* caption;
  const char* text;  // "{arg}" marks the argument
};

// Every entry of the four catalogues.
const Expected kEntries[] = {
    {Catalogue::kQuestion, 19, "Previous backup detected",
     "WebBrevix has detected a backed-up document from a previous application of the compressor. "
     "If you continue, the existing backup will be overwritten by a fresh backup. If you do not "
     "have a copy of the original, uncompressed document, you will lose the only uncompressed copy "
     "of this document.\n\nContinue with the current job and overwrite existing backups if found?"},
    {Catalogue::kQuestion, 20, "Overwrite warning",
     "An optimized copy of this file already exists in the {arg} directory. Continuing will "
     "overwrite this file. If this is file is a copy of your original document, and not the "
     "original document, then this action should be safe.\n\nOverwrite existing file?"},
    {Catalogue::kQuestion, 36, "About to clear current files list",
     "Clearing the list will reset the job profile for this job to \"no files\". You may wish to "
     "back up the current profile prior to continuing.\n\nClear the list now?"},
    {Catalogue::kQuestion, 39, "Large files list",
     "Your files list holds {arg} files. Close the files list builder?"},
    {Catalogue::kQuestion, 40, "About to clear archive list", "Clear the list of archives?"},
    {Catalogue::kQuestion, 44, "Unfinished optimization job",
     "You have unoptimized archives on the workbench. Are you sure you want to quit?"},
    {Catalogue::kQuestion, 47, "List contains missing files",
     "Your files list contains files which cannot be found on the system. Do you want to load the "
     "files list as-is?\n\nPress Yes to load the list with all filenames. Press No to "
     "automatically remove unfound files from the list."},
    {Catalogue::kQuestion, 48, "Files list saved",
     "Updated files list created as {arg}.\nDo you want this file set as the current file for "
     "processing?"},
    {Catalogue::kQuestion, 50, "Overwrite warning...existing backups detected",
     "WebBrevix has detected backed-up HTML documents from a previous application of the "
     "compressor. If you continue, all existing backups will be overwritten by fresh backups. When "
     "backups are overwritten, you could lose the only existing uncompressed copy of this "
     "document.\n\nContinue with the current job and overwrite existing backups?"},
    {Catalogue::kQuestion, 51, "Confirming restoration",
     "This will restore ALL backed-up files created using the current files list. Are you sure you "
     "want to restore these files?"},
    {Catalogue::kInformation, 16, "Files list saved", "Updated files list created as {arg}."},
    {Catalogue::kInformation, 18, "Large batch detected",
     "This batch of files is fairly large and may take  some time to recompress. You can safely "
     "work in other programs (although performance may be slow) while the optimization is in "
     "progress. A message will be displayed when the job is complete."},
    {Catalogue::kInformation, 21, "Backup file restored", "{arg} restored to uncompressed state."},
    {Catalogue::kInformation, 23, "Default browser recorded",
     "{arg} recorded as the new default browser for previewing documents. Change this setting at "
     "any time using the same menu item you just selected."},
    {Catalogue::kInformation, 24, "Default WebBrevix.ini created",
     "No WebBrevix.ini file found (either first-time use or .ini file erased). WebBrevix.ini has "
     "been rebuilt using the safe compression parameter set."},
    {Catalogue::kInformation, 25, "Script block exported",
     "Server Side Include file saved as {arg}."},
    {Catalogue::kInformation, 26, "First-time use detected",
     "The ASP Brevix assistant simplifies the export of large ASP scripts to external HTML files "
     "which do not need to be transferred to remote PCs. It does not use the compression filters "
     "used by normal HTML documents.\n\nThis means that for complete optimization of your ASP "
     "pages, you should also run them through the HTML compressor after using the ASP Brevix "
     "optimizer.\n\nThis first-time-use message disappears after your first use of ASP Brevix. For "
     "additional help, with this utility, press F1 from the ASP Brevix dialog."},
    {Catalogue::kWarning, 13, "Backup restoration failed",
     "Unable to rename {arg}.wbbak to {arg}. File permissions may not permit this "
     "operation.\n\nYou will need to restore this file manually."},
    {Catalogue::kWarning, 14, "Backup restoration failed",
     "Unable to delete the compressed file {arg}.\n\nYou will need to restore this file manually."},
    {Catalogue::kWarning, 15, "Unable to browse file",
     "Either your last-compressed file no longer exists in the expected location or you have not "
     "compressed any files yet. Unable to browse last-compressed file."},
    {Catalogue::kError, 15, "No browser found",
     "No default browser could be found on your system. You must either correct your file "
     "associations or reinstall your browser in order to correct this problem."},
    {Catalogue::kError, 16, "Restoration failed",
     "WebBrevix was unable to find {arg}. Restoration not possible...no backup file found."},
    {Catalogue::kError, 18, "Directory selection invalid",
     "The directory you specified as the target location for the compressed version of this file "
     "({arg}) is not a valid directory. Please reselect the target directory."},
    {Catalogue::kError, 20, "Illegal file selection",
     "Sorry, but {arg} does not have a .lst extension. Only files with this extension are "
     "acceptable for use as WebBrevix files lists."},
    {Catalogue::kError, 21, "Illegal save operation",
     "Unable to save this list. You must specify at least one file, and you must have already "
     "specified a file name, before the list file can be saved.\n\nUse Save As... instead."},
    {Catalogue::kError, 22, "File not found...aborting",
     "{arg} could not be found. Either reselect this file or rebuild the files list prior to "
     "proceeding."},
    {Catalogue::kError, 23, "Files list invalid...aborting",
     "The first file in {arg} could not be found. The current files list is possibly invalid and "
     "should be modified or rebuilt prior to retrying compression."},
    {Catalogue::kError, 24, "Target directory invalid...aborting",
     "The specified target directory ({arg}) does not exist. Unable to continue "
     "compression.\n\nSpecify a valid target directory or disable compression output to the target "
     "directory prior to continuing."},
    {Catalogue::kError, 25, "INI file not found...aborting",
     "WebBrevix's INI file ({arg})cannot be found in WebBrevix's directory. This file must be in "
     "the application's directory (not the Windows directory) to be accessed "
     "correctly.\n\nRestarting WebBrevix will initialize the INI file with factory defaults, but "
     "all other information will be lost unless you can manually restore the original INI."},
    {Catalogue::kError, 28, "Processing aborted",
     "WebBrevix was unable to find {arg}. Continuing with compression could result in damaged "
     "files and erroneous compression statistics.\n\nRebuild the files list selecting only files "
     "which currently exist on your system prior to retrying compression."},
    {Catalogue::kError, 29, "ASP processing aborted",
     "Unable to read {arg}from disk. File may be locked, in use by another application, or "
     "corrupted. Unable to compress this file at this time."},
    {Catalogue::kError, 30, "ASP script error...processing aborted",
     "No closing brace found for {arg}in at least one ASP block. Unable to compress this file."},
    {Catalogue::kError, 31, "Unable to save backup file",
     "Unable to rename {arg} to {arg}.wbbak for backup purposes. File may be locked or in use by "
     "another application. Compression will need to be executed again. Restarting Windows will "
     "usually correct this problem."},
    {Catalogue::kError, 32, "Invalid option combination",
     "No target directory has been specified for your compressed files. You have specified that "
     "compressed files are to be saved to a different directory, but you have not specified a "
     "directory where the files should be saved.\n\nEither use the Select Folder button to specify "
     "an output directory or specify overwriting of source documents from the user options "
     "assistant before continuing."},
};

const char* CatalogueName(Catalogue catalogue) {
  switch (catalogue) {
    case Catalogue::kQuestion:
      return "question";
    case Catalogue::kInformation:
      return "information";
    case Catalogue::kWarning:
      return "warning";
    case Catalogue::kError:
      return "error";
  }
  return "?";
}

BoxIcon IconOf(Catalogue catalogue) {
  switch (catalogue) {
    // Gives the icon each catalogue's routine is expected to ask the service for. The four
    // catalogues map one to one onto the four icons. The information icon after the switch is only
    // reached by a value outside the four enumerators.
    case Catalogue::kQuestion:
      return BoxIcon::kQuestion;
    case Catalogue::kInformation:
      return BoxIcon::kInformation;
    case Catalogue::kWarning:
      return BoxIcon::kWarning;
    case Catalogue::kError:
      return BoxIcon::kError;
  }
  return BoxIcon::kInformation;
}

// Only questions offer Yes and No; the other three catalogues show a single OK. This is why
// ShowThrough reports kAnswerOk for them.
BoxButtons ButtonsOf(Catalogue catalogue) {
  return catalogue == Catalogue::kQuestion ? BoxButtons::kYesNo : BoxButtons::kOk;
}

// Replaces every "{arg}", so an entry with two placeholders gets the argument twice. Warning 13
// "/a" gives "Unable to rename /a.wbbak to /a. …". An empty QString makes each placeholder vanish
// and leaves the surrounding spaces and punctuation as they are.
QString Fill(const char* text, const QString& arg) {
  return QString::fromLatin1(text).replace(QStringLiteral("{arg}"), arg);
}

// Shows `code` through the catalogue's own routine; returns its answer
// (kAnswerOk for the routines that return nothing).
int ShowThrough(Catalogue catalogue, const QString& arg, int code) {
  switch (catalogue) {
    case Catalogue::kQuestion:
      return app::ShowQuestion(arg, code);
    case Catalogue::kInformation:
      app::ShowInformation(arg, code);
      break;
    case Catalogue::kWarning:
      app::ShowWarning(arg, code);
      break;
    case Catalogue::kError:
      app::ShowError(arg, code);
      break;
  }
  // Reached by the three catalogues whose routines return nothing, so every row gets an answer to
  // compare.
  return app::kAnswerOk;
}

// Runs `handle` once on the message box that a routine puts on screen
// (polling the modal widget from the event loop of the box's exec()).
// `handle` must close the box. Polling stops when the watcher goes, so a box
// that never came cannot be answered in a later test.
class BoxWatcher {
 public:
  // The 10 ms timer starts at once. The routine under test blocks in the box's exec(), so the
  // timer fires from inside that nested event loop. There it finds the modal QMessageBox and hands
  // it to `handle`.
  explicit BoxWatcher(std::function<void(QMessageBox*)> handle) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, handle]() {
      // Before exec() shows the box there is no modal widget, or one that is not a QMessageBox.
      // qobject_cast then gives null and polling simply continues.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // Stopped before `handle` runs, so a box that stays modal for another tick is not handled
        // twice.
        timer_.stop();
        seen = true;
        handle(box);
      }
    });
    timer_.start();
  }
  // Lets a test tell a box that came and was answered apart from a routine that returned without
  // showing one.
  bool seen = false;

 private:
  // Owned by the watcher; the connection dies with it, so the lambda that captures `this` never
  // runs on a destroyed watcher.
  QTimer timer_;
};

// The real service must show the box rather than write it to a log.
struct RealMessageBoxes {
  // Read in the member initialiser, before the constructor body clears the variable, so the test's
  // starting value is kept.
  QByteArray saved_log = qgetenv("WEBBREVIX_MESSAGE_LOG");
  RealMessageBoxes() {
    // Cleared so the real service puts the box on screen. Then the service pointer is switched to
    // the real one; each real_ test makes this object after its ProgramFixture.
    qunsetenv("WEBBREVIX_MESSAGE_LOG");
    app::Services().messages = &app::RealMessageService();
  }
  ~RealMessageBoxes() {
    // Only a non-empty saved value is put back; a variable that was unset or empty stays unset
    // afterwards.
    if (!saved_log.isEmpty()) qputenv("WEBBREVIX_MESSAGE_LOG", saved_log);
  }
};

}  // namespace

// Each slot makes its own ProgramFixture, so the recorded boxes and queued answers start empty for
// every test and data row.
class MessagesTest : public QObject {
  Q_OBJECT

 private slots:
  // Two rows per catalogue entry, named like "question 19 with argument" and "question 19 with
  // empty argument". The expected text comes from Fill, with the same path or with an empty
  // QString.
  void every_entry_through_its_routine_data() {
    QTest::addColumn<int>("catalogue");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    // A path with a space shows the argument goes in whole, not split or quoted.
    const QString sample = QStringLiteral("/srv/web site/index.htm");
    for (const Expected& e : kEntries) {
      const QString name =
          QStringLiteral("%1 %2").arg(QLatin1String(CatalogueName(e.catalogue))).arg(e.code);
      QTest::newRow(qPrintable(name + QStringLiteral(" with argument")))
          << static_cast<int>(e.catalogue) << e.code << sample << QString::fromLatin1(e.caption)
          << Fill(e.text, sample);
      QTest::newRow(qPrintable(name + QStringLiteral(" with empty argument")))
          << static_cast<int>(e.catalogue) << e.code << QString() << QString::fromLatin1(e.caption)
          << Fill(e.text, QString());
    }
  }

  void every_entry_through_its_routine() {
    QFETCH(int, catalogue);
    QFETCH(int, code);
    QFETCH(QString, arg);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    const auto cat = static_cast<Catalogue>(catalogue);

    // Checked once straight from the lookup, then once more through the routine and the recording
    // service. A row fails if either path differs from the written-out text.
    const std::optional<app::CatalogueBox> entry = app::CatalogueEntry(cat, code, arg);
    QVERIFY(entry.has_value());
    QCOMPARE(entry->caption, caption);
    QCOMPARE(entry->text, text);

    fakes::ProgramFixture fx;
    // Only a question takes an answer from the queue. Queueing one Yes and finding the queue empty
    // at the end shows the question asked exactly once. The other catalogues must leave the empty
    // queue alone.
    if (cat == Catalogue::kQuestion) fx.messages.Answer(app::kAnswerYes);
    const int answer = ShowThrough(cat, arg, code);
    QCOMPARE(answer, cat == Catalogue::kQuestion ? app::kAnswerYes : app::kAnswerOk);
    // One call, one box: no routine may show a second box or none.
    QCOMPARE(fx.messages.boxes.size(), std::size_t{1});
    const fakes::Box& box = fx.messages.boxes.front();
    QCOMPARE(box.owner, nullptr);  // the main window
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, IconOf(cat));
    QCOMPARE(box.buttons, ButtonsOf(cat));
    QVERIFY(!fx.messages.unexpected);
    QVERIFY(fx.messages.answers.empty());
  }

  // The codes are not contiguous: the gaps are not entries.
  void only_listed_codes_have_entries() {
    // For each catalogue, collects its listed codes and probes every code from -1 to 256. Negative
    // codes, zero, gaps such as question 21 and codes past the highest must all give nullopt.
    for (Catalogue cat :
         {Catalogue::kQuestion, Catalogue::kInformation, Catalogue::kWarning, Catalogue::kError}) {
      std::set<int> listed;
      for (const Expected& e : kEntries)
        if (e.catalogue == cat) listed.insert(e.code);
      for (int code = -1; code <= 256; ++code) {
        const bool has = app::CatalogueEntry(cat, code, QString()).has_value();
        // The message prints the lookup result next to the expected one, so the catalogue and code
        // that disagree are named.
        if (has != (listed.count(code) == 1))
          QFAIL(qPrintable(QStringLiteral("%1 %2: entry %3 expected %4")
                               .arg(QLatin1String(CatalogueName(cat)))
                               .arg(code)
                               .arg(has)
                               .arg(!has)));
      }
    }
  }

  // The fixed sizes of the Data model (terminating zero included) hold every
  // entry with an argument of 255 characters.
  void entries_fit_the_fixed_sizes() {
    // 255 characters is the longest argument tested. Entries with two placeholders, warning 13 and
    // error 31, carry it twice, 510 characters in all.
    const QString longest(255, QLatin1Char('x'));
    for (const Expected& e : kEntries) {
      const auto entry = app::CatalogueEntry(e.catalogue, e.code, longest);
      QVERIFY(entry.has_value());
      const bool question = e.catalogue == Catalogue::kQuestion;
      // The caption is the failure message, naming the entry that overflowed. Question texts must
      // fit in 512 counting the zero, the other catalogues in 768.
      QVERIFY2(entry->text.size() + 1 <= (question ? 512 : 768), e.caption);
      // Caption limits are 61 for questions and 41 for the others, again counting the terminating
      // zero.
      QVERIFY2(entry->caption.size() + 1 <= (question ? 61 : 41), e.caption);
    }
  }

  void empty_argument_leaves_the_literal_pieces() {
    fakes::ProgramFixture fx;
    app::ShowInformation(QString(), 21);
    QCOMPARE(fx.messages.boxes.size(), std::size_t{1});
    // Nothing is trimmed: the space that followed the placeholder stays at the start.
    QCOMPARE(fx.messages.boxes[0].text, QStringLiteral(" restored to uncompressed state."));
  }

  void files_list_saved_question_and_information_begin_alike() {
    fakes::ProgramFixture fx;
    const QString list = QStringLiteral("/web/site.lst");
    // No is queued so the question's answer is passed through as No. Boxes are recorded in call
    // order, the question first.
    fx.messages.Answer(app::kAnswerNo);
    QCOMPARE(app::ShowQuestion(list, 48), app::kAnswerNo);
    app::ShowInformation(list, 16);
    QCOMPARE(fx.messages.boxes.size(), std::size_t{2});
    const QString start = QStringLiteral("Updated files list created as /web/site.lst.");
    // Information 16 ends after the file name and its full stop. Question 48 continues with a line
    // feed and the question sentence.
    QCOMPARE(fx.messages.boxes[1].text, start);
    QCOMPARE(
        fx.messages.boxes[0].text,
        start + QStringLiteral("\nDo you want this file set as the current file for processing?"));
  }

  void backups_are_named_after_their_document() {
    fakes::ProgramFixture fx;
    app::ShowWarning(QStringLiteral("/web/index.htm"), 13);
    app::ShowError(QStringLiteral("page.asp"), 31);
    QCOMPARE(fx.messages.boxes.size(), std::size_t{2});
    // Warning 13 renames the backup back to the document. Error 31 renames the document to the
    // backup. The ".wbbak" suffix sits after the argument in opposite places.
    QVERIFY(fx.messages.boxes[0].text.startsWith(
        QStringLiteral("Unable to rename /web/index.htm.wbbak to /web/index.htm. ")));
    QVERIFY(fx.messages.boxes[1].text.startsWith(
        QStringLiteral("Unable to rename page.asp to page.asp.wbbak for backup purposes.")));
  }

  // Arguments are put in as they are: no markup, no placeholders read.
  void argument_reaches_the_service_unchanged() {
    fakes::ProgramFixture fx;
    // Holds Qt's "%1" and "%2", the literal "{arg}", markup and a backslash followed by n. The
    // exact match below shows the argument is put in by one substitution: nothing inside it is
    // expanded again.
    const QString odd = QStringLiteral("<HTML><b>%1 & {arg} %2</b>\\n");
    app::ShowError(odd, 22);
    // ShowInfoBox takes text and caption as given, with no catalogue lookup; markup in either must
    // arrive unchanged.
    app::ShowInfoBox(QStringLiteral("<HTML><SCRIPT>alert(1)</SCRIPT>"),
                     QStringLiteral("<b>Cap</b>"));
    QCOMPARE(fx.messages.boxes.size(), std::size_t{2});
    QCOMPARE(fx.messages.boxes[0].text,
             odd + QStringLiteral(" could not be found. Either reselect this file or rebuild "
                                  "the files list prior to proceeding."));
    QCOMPARE(fx.messages.boxes[1].text, QStringLiteral("<HTML><SCRIPT>alert(1)</SCRIPT>"));
    QCOMPARE(fx.messages.boxes[1].caption, QStringLiteral("<b>Cap</b>"));
  }

  void line_feeds_are_single_characters() {
    // Question 19 has one blank line between its paragraphs. So its text must hold exactly two
    // single line-feed characters, with no carriage return and no backslash sequence.
    const auto entry = app::CatalogueEntry(Catalogue::kQuestion, 19, QString());
    QVERIFY(entry.has_value());
    QVERIFY(!entry->text.contains(QLatin1Char('\r')));
    QVERIFY(!entry->text.contains(QLatin1Char('\\')));
    QCOMPARE(entry->text.count(QLatin1Char('\n')), 2);
  }

  void show_question_returns_the_answer() {
    fakes::ProgramFixture fx;
    // Answers are used in the order queued: the first call gets Yes, the second No.
    fx.messages.Answer(app::kAnswerYes);
    fx.messages.Answer(app::kAnswerNo);
    QCOMPARE(app::ShowQuestion(QStringLiteral("/out"), 20), app::kAnswerYes);
    QCOMPARE(app::ShowQuestion(QStringLiteral("/out"), 20), app::kAnswerNo);
    QCOMPARE(fx.messages.boxes.size(), std::size_t{2});
    QCOMPARE(fx.messages.boxes[0].caption, QStringLiteral("Overwrite warning"));
    QVERIFY(!fx.messages.unexpected);
  }

  void info_box_shows_text_and_caption() {
    // An info box takes the information icon with OK. Its null owner means the main window, as in
    // the catalogue routines.
    fakes::ProgramFixture fx;
    app::ShowInfoBox(QStringLiteral("Directory erase failed"), QStringLiteral("WebBrevix error"));
    QCOMPARE(fx.messages.boxes.size(), std::size_t{1});
    const fakes::Box& box = fx.messages.boxes[0];
    QCOMPARE(box.owner, nullptr);
    QCOMPARE(box.caption, QStringLiteral("WebBrevix error"));
    QCOMPARE(box.text, QStringLiteral("Directory erase failed"));
    QCOMPARE(box.icon, BoxIcon::kInformation);
    QCOMPARE(box.buttons, BoxButtons::kOk);
  }

  // Kind 10 has its own exit question. The box belongs to the widget passed in, not the main
  // window.
  void confirm_discard_belongs_to_the_asking_dialog() {
    fakes::ProgramFixture fx;
    QWidget job_dialog;
    fx.messages.Answer(app::kAnswerYes);
    fx.messages.Answer(app::kAnswerNo);
    QCOMPARE(app::ConfirmDiscard(&job_dialog, 10), app::kAnswerYes);
    QCOMPARE(app::ConfirmDiscard(&job_dialog, 10), app::kAnswerNo);
    QCOMPARE(fx.messages.boxes.size(), std::size_t{2});
    for (const fakes::Box& box : fx.messages.boxes) {
      QCOMPARE(box.owner, &job_dialog);
      QCOMPARE(box.caption, QStringLiteral("Confirming exit..."));
      QCOMPARE(box.text, QStringLiteral("Cancelling out of this dialog will abort the current "
                                        "compression job.\n\nAre you sure this is what you want?"));
      QCOMPARE(box.icon, BoxIcon::kQuestion);
      QCOMPARE(box.buttons, BoxButtons::kYesNo);
      // Fixed limits for this box: 256 for the text and 50 for the caption, terminating zero
      // included.
      QVERIFY(box.text.size() + 1 <= 256);
      QVERIFY(box.caption.size() + 1 <= 50);
    }
  }

  // A code without an entry still tells the user (catalogue and code named);
  // a question without one is answered No after the box, never silently.
  void code_without_entry_shows_a_generic_box() {
    fakes::ProgramFixture fx;
    // QTest also fails the test if an ignored message is never logged. So each of the four calls
    // must log exactly this line.
    QTest::ignoreMessage(QtWarningMsg, "WebBrevix: no entry for question 99");
    QTest::ignoreMessage(QtWarningMsg, "WebBrevix: no entry for information message 99");
    QTest::ignoreMessage(QtWarningMsg, "WebBrevix: no entry for warning 17");
    QTest::ignoreMessage(QtWarningMsg, "WebBrevix: no entry for error message 19");
    // A question with no entry needs no queued answer: it reports No after an OK box.
    QCOMPARE(app::ShowQuestion(QStringLiteral("1234"), 99), app::kAnswerNo);
    app::ShowInformation(QString(), 99);
    app::ShowWarning(QString(), 17);
    app::ShowError(QStringLiteral("/web/x.htm"), 19);
    QCOMPARE(fx.messages.boxes.size(), std::size_t{4});
    QVERIFY(!fx.messages.unexpected);  // no Yes/No box nobody could read
    // Expected rows in the order of the calls above. The question falls back to the warning icon,
    // not the question icon.
    const struct {
      const char* names;
      BoxIcon icon;
    } expected[] = {{"question 99", BoxIcon::kWarning},
                    {"information message 99", BoxIcon::kInformation},
                    {"warning 17", BoxIcon::kWarning},
                    {"error message 19", BoxIcon::kError}};
    for (std::size_t i = 0; i < 4; ++i) {
      const fakes::Box& box = fx.messages.boxes[i];
      QCOMPARE(box.owner, nullptr);
      QCOMPARE(box.caption, QStringLiteral("WebBrevix"));
      QVERIFY2(box.text.contains(QLatin1String(expected[i].names)), qPrintable(box.text));
      QCOMPARE(box.icon, expected[i].icon);
      QCOMPARE(box.buttons, BoxButtons::kOk);
    }
    // The generic text also carries the argument, here "1234" and "/web/x.htm", and for a question
    // says it was answered No.
    QVERIFY(fx.messages.boxes[0].text.contains(QStringLiteral("1234")));
    QVERIFY(fx.messages.boxes[0].text.contains(QStringLiteral("answered No")));
    QVERIFY(fx.messages.boxes[3].text.contains(QStringLiteral("/web/x.htm")));
  }

  void confirm_discard_other_kind_shows_a_generic_box() {
    fakes::ProgramFixture fx;
    QWidget dialog;
    QTest::ignoreMessage(QtWarningMsg, "WebBrevix: no exit confirmation for dialog kind 3");
    // Kind 3 has no exit question. The generic box still belongs to the passed dialog and the
    // result is No.
    QCOMPARE(app::ConfirmDiscard(&dialog, 3), app::kAnswerNo);
    QCOMPARE(fx.messages.boxes.size(), std::size_t{1});
    const fakes::Box& box = fx.messages.boxes[0];
    QCOMPARE(box.owner, &dialog);
    QVERIFY2(box.text.contains(QStringLiteral("dialog kind 3")), qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("answered No")));
    QCOMPARE(box.buttons, BoxButtons::kOk);
    QVERIFY(!fx.messages.unexpected);
  }

  // The real QMessageBox, offscreen: plain text, so "<HTML>" is shown as it is.
  void real_box_shows_markup_as_plain_text() {
    fakes::ProgramFixture fx;
    RealMessageBoxes real;
    QWidget main_window;
    // Registers the main window so that a box with no owner has a widget to belong to.
    app::SetMainWindowWidget(&main_window);
    const QString arg = QStringLiteral("/web/<HTML><b>page</b>.htm");
    // Each starting value differs from what is expected: AutoText, NoIcon, null parent. A handler
    // that never ran fails the comparisons below.
    Qt::TextFormat format = Qt::AutoText;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    BoxWatcher watcher([&](QMessageBox* box) {
      format = box->textFormat();
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      parent = box->parentWidget();
      // Clicking OK ends the box's exec(), which lets ShowError return.
      box->button(QMessageBox::Ok)->click();
    });
    app::ShowError(arg, 22);
    QVERIFY(watcher.seen);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(title, QStringLiteral("File not found...aborting"));
    QVERIFY(text.contains(QStringLiteral("<HTML>")));
    QCOMPARE(text, arg + QStringLiteral(" could not be found. Either reselect this file or "
                                        "rebuild the files list prior to proceeding."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(parent, &main_window);  // no dialog in front: the main window owns it
  }

  void real_question_returns_the_pressed_button() {
    fakes::ProgramFixture fx;
    RealMessageBoxes real;
    // Started opposite to the expected result, so each flag has to be set by the handler for the
    // test to pass.
    bool yes = false, no = false, ok = true;
    {
      // The block ends this watcher before the next starts, so only one is ever polling.
      BoxWatcher watcher([&](QMessageBox* box) {
        yes = box->button(QMessageBox::Yes) != nullptr;
        no = box->button(QMessageBox::No) != nullptr;
        ok = box->button(QMessageBox::Ok) != nullptr;
        box->button(QMessageBox::Yes)->click();
      });
      // Question 51 has no argument, so an empty QString is passed.
      QCOMPARE(app::ShowQuestion(QString(), 51), app::kAnswerYes);
      QVERIFY(watcher.seen);
    }
    QVERIFY(yes);
    QVERIFY(no);
    QVERIFY(!ok);
    {
      // Closes the box by Escape alone, without clicking any button.
      BoxWatcher watcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
      QCOMPARE(app::ShowQuestion(QString(), 51), app::kAnswerNo);  // Esc means No
      QVERIFY(watcher.seen);
    }
  }

  // Return presses the default button: Yes on an ordinary question, No on
  // one whose Yes throws the user's work away.
  void real_question_return_presses_its_default_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    // The button set is a row value, cast to int for the table. Return must press Yes in the first
    // row and No when No is the default.
    QTest::newRow("Yes and No") << static_cast<int>(BoxButtons::kYesNo) << app::kAnswerYes;
    QTest::newRow("Yes and No, No the default")
        << static_cast<int>(BoxButtons::kYesNoDefaultNo) << app::kAnswerNo;
  }

  void real_question_return_presses_its_default() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    fakes::ProgramFixture fx;
    RealMessageBoxes real;
    BoxWatcher watcher([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    // Calls the service directly with no owner, so the button set can be chosen per row rather
    // than by a catalogue entry.
    QCOMPARE(app::Services().messages->Show(nullptr, QStringLiteral("Cap"), QStringLiteral("Text"),
                                            BoxIcon::kQuestion, static_cast<BoxButtons>(buttons)),
             answer);
    QVERIFY(watcher.seen);
  }

  void real_confirm_discard_is_owned_by_the_dialog() {
    fakes::ProgramFixture fx;
    RealMessageBoxes real;
    QWidget main_window;
    // The main window is registered as well. The box's parent being the job dialog shows that the
    // given owner wins over it.
    app::SetMainWindowWidget(&main_window);
    QWidget job_dialog;
    QWidget* parent = nullptr;
    Qt::TextFormat format = Qt::AutoText;
    BoxWatcher watcher([&](QMessageBox* box) {
      parent = box->parentWidget();
      format = box->textFormat();
      box->button(QMessageBox::No)->click();
    });
    QCOMPARE(app::ConfirmDiscard(&job_dialog, 10), app::kAnswerNo);
    QVERIFY(watcher.seen);
    QCOMPARE(parent, &job_dialog);
    QCOMPARE(format, Qt::PlainText);
  }
};

// Builds the QApplication that the real-box tests need for the box's modal event loop.
QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
