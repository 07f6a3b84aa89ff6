// The table-maker dialog as Qt widgets: language, tense, how many common verbs
// or which verbs, and the file to write.
#pragma once

#include <QDialog>

#include <vector>

#include "platform/platform.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace platform::qt {

class TableMakerDialog : public QDialog {
  Q_OBJECT

 public:
  TableMakerDialog(const std::vector<TableMakerLanguage>& languages, const TableMakerChoice& choice,
                   QWidget* parent);
  // The learner's entries as plain data.
  TableMakerChoice Choice() const;
  // 作成: a file that exists is replaced only when the learner says so.
  void accept() override;

  // For tests.
  QComboBox* LanguageBox() const { return language_; }
  QComboBox* TenseBox() const { return tense_; }
  QRadioButton* CommonButton() const { return common_; }
  QRadioButton* ListButton() const { return listed_; }
  QSpinBox* CountBox() const { return count_; }
  QLineEdit* VerbsEdit() const { return verbs_; }
  QLineEdit* PathEdit() const { return path_; }

 private:
  void FillTenses(int languageIndex, const QString& keep);
  void Browse();

  std::vector<TableMakerLanguage> languages_;
  QComboBox* language_ = nullptr;
  QComboBox* tense_ = nullptr;
  QRadioButton* common_ = nullptr;
  QRadioButton* listed_ = nullptr;
  QSpinBox* count_ = nullptr;
  QLineEdit* verbs_ = nullptr;
  QLineEdit* path_ = nullptr;
};

}  // namespace platform::qt
