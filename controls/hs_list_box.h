#pragma once

// A list whose horizontal scroll range always fits its widest item, so long
// paths can be scrolled into view. Items come and go through the ordinary
// QListWidget calls; the extent follows every insertion and removal.

#include <QListWidget>

namespace controls {

class HSListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit HSListBox(QWidget* parent = nullptr);
  ~HSListBox() override;

  // The width of the widest item in pixels, which is also the width the
  // horizontal scroll bar reaches; 0 for an empty list.
  int MaxExtent() const { return max_extent_; }

 protected:
  // The width an item of this text takes: its text plus one average
  // character, in the list's font.
  virtual int ItemWidth(const QString& text) const;

  void changeEvent(QEvent* event) override;

 private:
  class ExtentDelegate;

  int Measure(const QString& text) const;
  void RowsInserted(int first, int last);
  void RowsAboutToBeRemoved(int first, int last);
  // Measures every item except those in [skip_first, skip_last].
  void Recompute(int skip_first = -1, int skip_last = -2);

  int max_extent_ = 0;
};

}  // namespace controls
