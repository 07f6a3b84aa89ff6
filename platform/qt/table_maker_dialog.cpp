/*
 * The constructor builds the form from a list of languages and a starting choice, and links its
 * signals so that the tenses follow the language and the radio buttons enable either the count or
 * the verbs. FillTenses and Choice use the row of the language box as an index into languages_, so
 * the two must keep the same order. OK leads to accept, which can leave the dialog open, and
 * Choice reads the widgets back into plain data.
 */
#include "platform/qt/table_maker_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::qt {
namespace {

constexpr int kMostVerbs = 256;  // the verb rows a table can hold

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

TableMakerDialog::TableMakerDialog(const std::vector<TableMakerLanguage>& languages,
                                   const TableMakerChoice& choice, QWidget* parent)
    : QDialog(parent), languages_(languages) {
  setWindowTitle(QStringLiteral("活用表を作る"));
  language_ = new QComboBox(this);
  for (const auto& l : languages_) language_->addItem(FromUtf8(l.name));
  tense_ = new QComboBox(this);
  common_ = new QRadioButton(QStringLiteral("よく使う動詞(&C)"), this);
  count_ = new QSpinBox(this);
  // Set before the value: a new spin box ranges from 0 to 99 and would cut 200 to 99.
  count_->setRange(1, kMostVerbs);
  count_->setValue(std::clamp(choice.commonVerbs, 1, kMostVerbs));
  count_->setSuffix(QStringLiteral(" 語"));
  listed_ = new QRadioButton(QStringLiteral("動詞を指定(&V)"), this);
  verbs_ = new QLineEdit(FromUtf8(choice.verbs), this);
  verbs_->setPlaceholderText(QStringLiteral("例: parler finir aller"));
  path_ = new QLineEdit(FromUtf8(choice.path), this);
  path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * 40);
  auto* browse = new QPushButton(QStringLiteral("参照(&B)…"), this);

  auto* commonRow = new QHBoxLayout;
  commonRow->addWidget(common_);
  commonRow->addWidget(count_);
  commonRow->addStretch();
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(listed_);
  listRow->addWidget(verbs_, 1);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("言語(&L)"), language_);
  form->addRow(QStringLiteral("時制(&T)"), tense_);
  form->addRow(QStringLiteral("動詞"), commonRow);
  form->addRow(QString(), listRow);
  // A row of two widgets has no buddy of its own: the label leads to the file name.
  auto* fileLabel = new QLabel(QStringLiteral("ファイル(&F)"), this);
  fileLabel->setBuddy(path_);
  form->addRow(fileLabel, pathRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("作成"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // An unknown language code leaves row 0, and of equal codes the last wins.
  int languageIndex = 0;
  for (std::size_t i = 0; i < languages_.size(); ++i)
    if (languages_[i].code == choice.language) languageIndex = static_cast<int>(i);
  // The handler is not connected yet, so the tenses are filled by a direct call; it can pass the
  // tense of the starting choice, where the handler passes the text now shown.
  language_->setCurrentIndex(languageIndex);
  FillTenses(languageIndex, FromUtf8(choice.tense));
  (choice.verbs.empty() ? common_ : listed_)->setChecked(true);
  count_->setEnabled(common_->isChecked());
  verbs_->setEnabled(listed_->isChecked());

  // currentText() hands over a copy, taken before FillTenses clears the box, so a tense both
  // languages have stays selected.
  connect(language_, &QComboBox::currentIndexChanged, this,
          [this](int index) { FillTenses(index, tense_->currentText()); });
  // Both radio buttons have the dialog as parent and so exclude each other, though they sit in
  // different rows; picking either one toggles common_, and one connection is enough.
  connect(common_, &QRadioButton::toggled, this, [this](bool on) {
    count_->setEnabled(on);
    verbs_->setEnabled(!on);
  });
  connect(browse, &QPushButton::clicked, this, &TableMakerDialog::Browse);
  // The call is virtual, so it reaches the override below.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TableMakerDialog::FillTenses(int languageIndex, const QString& keep) {
  tense_->clear();
  // An empty language box reports -1; the tenses are cleared by then and stay empty.
  if (languageIndex < 0 || languageIndex >= static_cast<int>(languages_.size())) return;
  for (const auto& t : languages_[static_cast<std::size_t>(languageIndex)].tenses) tense_->addItem(FromUtf8(t));
  int kept = tense_->findText(keep);
  tense_->setCurrentIndex(kept >= 0 ? kept : 0);
}

void TableMakerDialog::Browse() {
  QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("活用表の保存先"), path_->text(),
                                                QStringLiteral("活用表 (*.txt);;すべてのファイル (*)"));
  if (!chosen.isEmpty()) path_->setText(chosen);
}

void TableMakerDialog::accept() {
  QString path = path_->text().trimmed();
  // A directory or an empty path raises no question.
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    auto answer = QMessageBox::question(
        this, windowTitle(), QStringLiteral("%1 はすでにあります。置き換えますか?").arg(path),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  QDialog::accept();
}

TableMakerChoice TableMakerDialog::Choice() const {
  TableMakerChoice choice;
  int index = language_->currentIndex();
  if (index >= 0 && index < static_cast<int>(languages_.size()))
    choice.language = languages_[static_cast<std::size_t>(index)].code;
  choice.tense = ToUtf8(tense_->currentText());
  choice.commonVerbs = count_->value();
  // The constructor reads empty verbs as the choice of common verbs, so text left in the disabled
  // field is not returned.
  choice.verbs = listed_->isChecked() ? ToUtf8(verbs_->text().trimmed()) : std::string();
  choice.path = ToUtf8(path_->text().trimmed());
  return choice;
}

}  // namespace platform::qt
