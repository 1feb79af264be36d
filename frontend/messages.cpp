// Placeholder until the catalogues land.
#include "messages.h"

#include "services.h"

namespace app {
std::optional<CatalogueBox> CatalogueEntry(Catalogue, int, const QString&) { return std::nullopt; }
int ShowQuestion(const QString&, int) { return kAnswerNo; }
void ShowInformation(const QString&, int) {}
void ShowWarning(const QString&, int) {}
void ShowError(const QString&, int) {}
void ShowInfoBox(const QString&, const QString&) {}
int ConfirmDiscard(QWidget*, int) { return kAnswerNo; }
}  // namespace app
