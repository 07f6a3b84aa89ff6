/*
 * Builds the whole dialog in its constructor from the given view. A view without points and totals
 * yields one label. Otherwise the plot, the totals and the read-only table of missed rows are
 * stacked, and either way a close button ends the column. The texts are converted and the plot
 * keeps its own points, so the view may go once the constructor returns.
 */
#include "platform/qt/history_window.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/appearance.h"

namespace platform::qt {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

HistoryWindow::HistoryWindow(const HistoryView& view, QWidget* owner) : QDialog(owner) {
  setWindowTitle(FromUtf8(view.title));
  setWindowIcon(AppIcon());
  setFont(DialogFont(9));
  auto* layout = new QVBoxLayout(this);
  // Totals alone are enough for the full layout, where the plot then shows no marks. The pointers
  // of the branch not taken stay null.
  if (view.points.empty() && view.totals.empty()) {
    empty_ = new QLabel(FromUtf8(view.emptyText), this);
    layout->addWidget(empty_);
  } else {
    plot_ = new PercentPlot(view, this);
    // The stretch factors 3 here and 2 for the table divide the spare height between the two.
    layout->addWidget(plot_, 3);

    auto* totals = new QFormLayout;
    for (const auto& [label, value] : view.totals)
      totals->addRow(FromUtf8(label), new QLabel(FromUtf8(value), this));
    layout->addLayout(totals);

    layout->addWidget(new QLabel(FromUtf8(view.missedTitle), this));
    missed_ = new QTableWidget(static_cast<int>(view.missedRows.size()),
                               static_cast<int>(view.missedHeader.size()), this);
    QStringList header;
    for (const std::string& h : view.missedHeader) header << FromUtf8(h);
    missed_->setHorizontalHeaderLabels(header);
    missed_->verticalHeader()->setVisible(false);
    missed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    missed_->setSelectionMode(QAbstractItemView::NoSelection);
    missed_->setFocusPolicy(Qt::NoFocus);
    missed_->verticalHeader()->setDefaultSectionSize(missed_->fontMetrics().height() + 6);
    for (int r = 0; r < missed_->rowCount(); ++r) {
      const auto& row = view.missedRows[static_cast<std::size_t>(r)];
      // The header fixes the column count. With three headings, a row of two texts leaves its
      // third cell without an item, and a fourth text is dropped.
      for (int c = 0; c < missed_->columnCount() && c < static_cast<int>(row.size()); ++c)
        missed_->setItem(r, c, new QTableWidgetItem(FromUtf8(row[static_cast<std::size_t>(c)])));
    }
    // Runs after the cells are filled, because the widths are measured from their contents.
    missed_->resizeColumnsToContents();
    missed_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(missed_, 2);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  if (!view.closeLabel.empty()) close->setText(FromUtf8(view.closeLabel));
  // The Close button has the reject role, so changing its text above leaves this connection
  // working.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(720, 640);
}

}  // namespace platform::qt
