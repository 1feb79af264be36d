// The real program started as a user starts it: settings file creation,
// one instance per program folder, and the refusals at start-up. Message
// boxes go to a log file (WEBBREVIX_MESSAGE_LOG) because nobody is there to
// press a button.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "brevix.h"
#include "file_names.h"
#include "services.h"
#include "single_instance.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether some process holds the program folder's lock.
bool LockHeld(const QString& folder) {
  const QString path = folder + QLatin1Char('/') + app::SingleInstance::LockFileName();
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

bool WaitFor(const std::function<bool()>& condition, int ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

class Program {
 public:
  // `as_user`: run through setpriv as that user (for permission cases under root).
  Program(const QString& folder, const QString& log, const QString& as_user = QString(),
          const QString& program = QStringLiteral(WEBBREVIX_PROGRAM)) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WEBBREVIX_PROGRAM_DIR"), folder);
    env.insert(QStringLiteral("WEBBREVIX_MESSAGE_LOG"), log);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (as_user.isEmpty()) {
      process_.start(program, {});
    } else {
      process_.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=") + as_user, QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), program});
    }
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  QProcess& process() { return process_; }
  bool Ended(int ms) { return process_.waitForFinished(ms); }

 private:
  QProcess process_;
};

bool IsRoot() {
  return ::geteuid() == 0;
}

// Runs a small command with its output discarded; its exit code.
int Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, arguments);
  if (!process.waitForFinished(10000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

// The settings file without the section the running program adds: the
// first-run notice opens right after the main window and marks the program
// used, and a slow run may read the file after that.
QByteArray PresetPart(QByteArray ini) {
  const qsizetype general = ini.indexOf("[General Options]");
  if (general >= 0) {
    ini.truncate(general);
    // A new section is written after a blank line.
    if (ini.endsWith("\n\n")) ini.chop(1);
  }
  return ini;
}

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartWritesSafePresetAndSaysSoOnce() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(folder));
    const QString log = root.filePath(QStringLiteral("boxes.log"));

    Program first(folder, log);
    QVERIFY(WaitFor([&] { return LockHeld(folder); }));
    QVERIFY(WaitFor([&] { return ReadAll(log).contains('\n'); }));

    const QString reference = root.filePath(QStringLiteral("reference.ini"));
    QVERIFY(WriteSwitchTemplate(QFile::encodeName(reference).constData(), 2) != 0);
    QCOMPARE(PresetPart(ReadAll(folder + QStringLiteral("/WebBrevix.ini"))), ReadAll(reference));
    // The notice comes first, before the main window shows anything.
    const QByteArray notice =
        "information|Default WebBrevix.ini created|No WebBrevix.ini file found (either "
        "first-time use or .ini file erased). WebBrevix.ini has been rebuilt using the safe "
        "compression parameter set.\n";
    QVERIFY(ReadAll(log).startsWith(notice));

    // A second start while the first runs ends at once, silently.
    Program second(folder, log);
    QVERIFY(second.Ended(60000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY(first.process().state() == QProcess::Running);

    // A crash of the first leaves no stale lock behind, and an existing
    // settings file is not announced again.
    ::kill(static_cast<pid_t>(first.process().processId()), SIGKILL);
    QVERIFY(first.Ended(5000));
    Program third(folder, log);
    QVERIFY(WaitFor([&] { return LockHeld(folder); }));
    QVERIFY(!third.Ended(500));
    QCOMPARE(ReadAll(log).count("Default WebBrevix.ini created"), 1);
  }

  void unwritableFolderIsReportedInsteadOfTheNotice() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("program"));
    const QString logs = root.filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(logs));
    const QString log = logs + QStringLiteral("/boxes.log");
    QString user;
    if (IsRoot()) {
      // Permission bits do not stop root: run the program as a user who
      // cannot write the folder.
      if (Run(QStringLiteral("id"), {QStringLiteral("nobody")}) != 0)
        QSKIP("no unprivileged user to run the program as");
      user = QStringLiteral("nobody");
      QFile::setPermissions(root.path(),
                            QFile::permissions(root.path()) | QFile::ExeOther | QFile::ReadOther);
      QFile::setPermissions(logs, QFileDevice::Permissions(0x7777));
    } else {
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }

    QString binary = QStringLiteral(WEBBREVIX_PROGRAM);
    if (!user.isEmpty()) {
      // The build tree may lie where that user cannot go: run a copy of the
      // program and its libraries, which it finds beside itself.
      const QString bin = root.filePath(QStringLiteral("bin"));
      QVERIFY(QDir().mkpath(bin));
      const QString built = QFileInfo(binary).absolutePath();
      for (const QString& name : {QStringLiteral("WebBrevix"), QStringLiteral("libWebBrevix.so"),
                                  QStringLiteral("libwbplatform.so")})
        QVERIFY(QFile::copy(built + QLatin1Char('/') + name, bin + QLatin1Char('/') + name));
      binary = bin + QStringLiteral("/WebBrevix");
    }
    Program program(folder, log, user, binary);
    QVERIFY(WaitFor([&] { return ReadAll(log).contains('\n'); }));
    const QByteArray boxes = ReadAll(log);
    QVERIFY2(boxes.startsWith("error|"), boxes.constData());
    QVERIFY(boxes.contains(QFile::encodeName(folder + QStringLiteral("/WebBrevix.ini"))));
    QVERIFY(boxes.contains("must be writable"));
    QVERIFY(!boxes.contains("Default WebBrevix.ini created"));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/WebBrevix.ini")));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void folderNamedLikeARegistryKeyIsRefused() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("HKEY_CURRENT_USER"));
    QVERIFY(QDir().mkpath(folder));
    const QString log = root.filePath(QStringLiteral("boxes.log"));
    Program program(folder, log);
    QVERIFY(program.Ended(60000));
    QCOMPARE(program.process().exitCode(), 1);
    const QByteArray boxes = ReadAll(log);
    QVERIFY2(boxes.startsWith("error|"), boxes.constData());
    QVERIFY(boxes.contains(QFile::encodeName(folder)));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/WebBrevix.ini")));
  }

  // The lock file goes into a program folder named in Latin-1 like into
  // any other, and a second instance finds it held.
  void lockInAFolderNamedInLatin1() {
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path()) + "/progr\xE0m";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    app::SingleInstance first;
    QCOMPARE(first.Acquire(app::DecodeFileName(folder)), app::SingleInstance::Result::kAcquired);
    const QByteArray lock = folder + '/' + app::SingleInstance::LockFileName().toUtf8();
    QVERIFY(::access(lock.constData(), F_OK) == 0);
    app::SingleInstance second;
    QCOMPARE(second.Acquire(app::DecodeFileName(folder)),
             app::SingleInstance::Result::kHeldElsewhere);
    QVERIFY(::unlink(lock.constData()) == 0 && ::rmdir(folder.constData()) == 0);
  }

  void programsStartedFromHereDoNotKeepTheLock() {
    QTemporaryDir root;
    const QString folder = root.path();
    const QString marker = QStringLiteral("29.%1").arg(QCoreApplication::applicationPid());
    {
      app::SingleInstance instance;
      QCOMPARE(instance.Acquire(folder), app::SingleInstance::Result::kAcquired);
      QVERIFY(app::RealDesktopServices().StartDetached(QStringLiteral("sleep"), {marker}));
      QVERIFY(WaitFor([&] {
        return Run(QStringLiteral("pgrep"),
                   {QStringLiteral("-f"), QStringLiteral("sleep ") + marker}) == 0;
      }));
    }
    const bool held = LockHeld(folder);
    Run(QStringLiteral("pkill"), {QStringLiteral("-f"), QStringLiteral("sleep ") + marker});
    QVERIFY(!held);
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
