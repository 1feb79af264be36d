#pragma once

// Test doubles for the program's services, and a fixture that installs them
// with a private program folder, registry store and home for each test.
//
//   ProgramFixture fx;                 // in init(); everything is reset
//   fx.messages.Answer(app::kAnswerYes);   // the next question's answer
//   ... drive the widgets ...
//   QCOMPARE(fx.messages.boxes.size(), 1);
//
// An unexpected box (a question nobody queued an answer for) fails the test.

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "app_settings.h"
#include "services.h"

namespace fakes {

struct Box {
  QWidget* owner = nullptr;
  QString caption;
  QString text;
  app::BoxIcon icon = app::BoxIcon::kInformation;
  app::BoxButtons buttons = app::BoxButtons::kOk;
};

class Messages : public app::MessageService {
 public:
  std::vector<Box> boxes;
  std::deque<int> answers;  // for Yes/No boxes, in order
  bool unexpected = false;

  void Answer(int answer) { answers.push_back(answer); }

  int Show(QWidget* owner, const QString& caption, const QString& text, app::BoxIcon icon,
           app::BoxButtons buttons) override {
    boxes.push_back({owner, caption, text, icon, buttons});
    if (buttons == app::BoxButtons::kOk) return app::kAnswerOk;
    if (answers.empty()) {
      unexpected = true;
      qWarning("unexpected question: %s", qPrintable(caption));
      return app::kAnswerNo;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class FileDialogs : public app::FileDialogs {
 public:
  struct Call {
    QString kind;  // "open", "openMany", "save", "dir"
    QString caption, dir, filter, default_suffix;
  };
  std::vector<Call> calls;
  std::deque<QStringList> results;  // next answers; an empty list is Cancel

  void Next(const QStringList& result) { results.push_back(result); }
  void Next(const QString& result) { results.push_back(result.isEmpty() ? QStringList() : QStringList{result}); }

  QString OpenFileName(QWidget*, const QString& caption, const QString& dir,
                       const QString& filter) override {
    calls.push_back({QStringLiteral("open"), caption, dir, filter, {}});
    const QStringList r = Take();
    return r.isEmpty() ? QString() : r.first();
  }
  QStringList OpenFileNames(QWidget*, const QString& caption, const QString& dir,
                            const QString& filter) override {
    calls.push_back({QStringLiteral("openMany"), caption, dir, filter, {}});
    return Take();
  }
  QString SaveFileName(QWidget*, const QString& caption, const QString& dir,
                       const QString& filter, const QString& default_suffix) override {
    calls.push_back({QStringLiteral("save"), caption, dir, filter, default_suffix});
    const QStringList r = Take();
    return r.isEmpty() ? QString() : r.first();
  }
  QString ExistingDirectory(QWidget*, const QString& caption, const QString& dir) override {
    calls.push_back({QStringLiteral("dir"), caption, dir, {}, {}});
    const QStringList r = Take();
    return r.isEmpty() ? QString() : r.first();
  }

 private:
  QStringList Take() {
    if (results.empty()) return {};
    QStringList r = results.front();
    results.pop_front();
    return r;
  }
};

class Desktop : public app::DesktopServices {
 public:
  struct Launch {
    QString program;  // empty for OpenUrl
    QStringList arguments;
    QUrl url;
  };
  std::vector<Launch> launches;
  bool succeed = true;

  bool OpenUrl(const QUrl& url) override {
    launches.push_back({{}, {}, url});
    return succeed;
  }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    launches.push_back({program, arguments, {}});
    return succeed;
  }
};

class Help : public app::HelpService {
 public:
  struct Call {
    QWidget* owner;
    int context;
  };
  std::vector<Call> calls;
  void ShowContext(QWidget* owner, int context) override { calls.push_back({owner, context}); }
};

class Dialogs : public app::DialogRunner {
 public:
  QStringList asked;
  int result = QDialog::Rejected;
  // Optional: runs instead of returning `result` at once.
  std::function<int(const QString&, QWidget*)> handler;
  int Run(const QString& name, QWidget* parent) override {
    asked << name;
    return handler ? handler(name, parent) : result;
  }
};

class Display : public app::DisplayMetrics {
 public:
  int dpi = 96;
  QRect screen{0, 0, 1024, 768};
  int LogicalDpiX() const override { return dpi; }
  QRect ScreenGeometry() const override { return screen; }
};

// Installs the doubles and a private program folder, registry store and
// home; restores the real services when destroyed.
class ProgramFixture {
 public:
  Messages messages;
  FileDialogs file_dialogs;
  Desktop desktop;
  Help help;
  Dialogs dialogs;
  Display display;
  QTemporaryDir root;

  ProgramFixture() {
    QDir(root.path()).mkpath(QStringLiteral("program"));
    QDir(root.path()).mkpath(QStringLiteral("home"));
    QDir(root.path()).mkpath(QStringLiteral("config"));
    qputenv("WEBBREVIX_PROGRAM_DIR", QFile::encodeName(ProgramDir()));
    qputenv("WEBBREVIX_REGISTRY", QFile::encodeName(root.filePath(QStringLiteral("registry.reg"))));
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    saved_ = app::Services();
    app::Services() = {&messages, &file_dialogs, &desktop, &help, &dialogs, &display};
    app::ResetAppSettings();
    app::AppSettings.IniPath = ProgramDir() + QStringLiteral("WebBrevix.ini");
    app::AppSettings.OptionSource = app::AppSettings.IniPath;
  }
  ~ProgramFixture() {
    app::Services() = saved_;
    // QTemporaryDir removes each name as Qt spells it, which misses names
    // that are no UTF-8 and so leaves the folder behind.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(root.path()).toStdString(), ignored);
  }
  ProgramFixture(const ProgramFixture&) = delete;
  ProgramFixture& operator=(const ProgramFixture&) = delete;

  // The program folder, with its trailing "/".
  QString ProgramDir() const { return root.filePath(QStringLiteral("program")) + QLatin1Char('/'); }
  QString IniPath() const { return app::AppSettings.IniPath; }
  // A path inside the fixture's root.
  QString Path(const QString& name) const { return root.filePath(name); }

  // Writes `bytes` to `path`, creating folders as needed.
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  static QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

 private:
  app::ServiceSet saved_;
};

}  // namespace fakes
