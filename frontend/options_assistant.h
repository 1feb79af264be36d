#pragma once

// The compression options assistant: five pages of the engine's options
// (tag replacement and removal, character entities, font tags, file fine
// tuning, script blocks), edited straight in the settings file. Every change
// is written the moment it is made; there is nothing to commit or discard,
// and the engine reads the options afresh at its next job. The entity and
// font pages are shown only when their items on the first page are checked.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace controls {
class CheckListBox;
class MultiCheckBox;
class MultiRadioButton;
enum class CheckState;
}  // namespace controls

namespace app {

class WizTagOpts : public QDialog {
  Q_OBJECT

 public:
  explicit WizTagOpts(QWidget* parent = nullptr);
  ~WizTagOpts() override;

  // Every way out keeps a wrap limit still being typed and switches the
  // program's hints off.
  void done(int result) override;
  // Esc: Next when the user chose "close on Esc" (closing on the last
  // page), otherwise it closes.
  void reject() override;

  // The objectName of the page shown ("pWiz1", "pWiz1a", ...).
  QString CurrentPage() const;
  int HelpContext() const { return help_context_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  QWidget* BuildTagPage();
  QWidget* BuildEntityPage();
  QWidget* BuildFontPage();
  QWidget* BuildFinePage();
  QWidget* BuildScriptPage();

  void LoadTagPage();
  void LoadEntityPage();
  void LoadFontPage();
  void LoadFinePage();
  void LoadScriptPage();

  void ShowPage(QWidget* page);
  void NextClicked();
  void BackClicked();
  bool EntityPageWanted() const;
  bool FontPageWanted() const;

  void TagItemChanged(int index, controls::CheckState state);
  void FineItemChanged(int index, controls::CheckState state);
  void ScriptItemChanged(int index, controls::CheckState state);
  void SafeClicked();
  void MaximumClicked();
  void AfterPreset();
  void WriteStandardizeChars(int level);
  void StepWrapLimit(int step);
  void CommitWrapLimit();
  void EnableWrapLimit();

  // Writes one value (or deletes the key for an empty value); the first
  // write that fails is reported once.
  void Write(const char* section, const char* key, const QString& value);

  // False while the pages are filled: the check boxes and radios store
  // nothing on their own then.
  bool ready_ = false;
  bool close_on_escape_ = false;
  bool write_failure_reported_ = false;
  int help_context_ = 0;

  QStackedWidget* pages_ = nullptr;
  QWidget* pWiz1_ = nullptr;
  QWidget* pWiz1a_ = nullptr;
  QWidget* pWiz1b_ = nullptr;
  QWidget* pWiz2_ = nullptr;
  QWidget* pWiz3_ = nullptr;

  controls::CheckListBox* HOpt_ = nullptr;
  QPushButton* Picksafe_ = nullptr;
  QPushButton* Pickmax_ = nullptr;

  QButtonGroup* entity_choice_ = nullptr;
  controls::MultiCheckBox* ISOTag_ = nullptr;
  controls::MultiCheckBox* NSMS_ = nullptr;

  controls::CheckListBox* Fineopt_ = nullptr;
  QLabel* lWraplimit_ = nullptr;
  QLineEdit* WrapLimit_ = nullptr;
  QPushButton* WrapLimitUp_ = nullptr;
  QPushButton* WrapLimitDown_ = nullptr;

  controls::CheckListBox* SOpt_ = nullptr;

  QCheckBox* HintsOn_ = nullptr;
  QPushButton* bHelp_ = nullptr;
  QPushButton* bBack_ = nullptr;
  QPushButton* bNext_ = nullptr;
};

}  // namespace app
