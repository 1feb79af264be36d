#pragma once

// The numbered message catalogues: questions (Yes or No), information,
// warnings and errors. Callers pass one text argument (entries that do not
// embed it ignore it) and a code; the box belongs to the program's main
// window and shows its text as plain text.

#include <QString>
#include <optional>

class QWidget;

namespace app {

enum class Catalogue { kQuestion, kInformation, kWarning, kError };

struct CatalogueBox {
  QString caption;
  QString text;
};

// The caption and text of an entry with its argument in place; nullopt for
// a code without an entry.
std::optional<CatalogueBox> CatalogueEntry(Catalogue catalogue, int code, const QString& arg);

// kAnswerYes (6) or kAnswerNo (7).
int ShowQuestion(const QString& arg, int code);
void ShowInformation(const QString& arg, int code);
void ShowWarning(const QString& arg, int code);
void ShowError(const QString& arg, int code);
void ShowInfoBox(const QString& text, const QString& caption);
// Asks whether closing `owner` may throw away a running job; kind 10 is the
// only one. kAnswerYes or kAnswerNo.
int ConfirmDiscard(QWidget* owner, int kind);

}  // namespace app
