// The floor for start-up time and memory: a bare Qt Widgets program that shows
// one dialog of the same kinds of controls as the start dialog (a label, a line
// edit, three radio buttons in a group box, two push buttons, Japanese texts)
// and waits. No table, no progress file, no platform layer.
//
//   bare_qt [FAMILY POINTS]
//
// With a font family and size the dialog's texts take that font, as the start
// dialog's take its template's; without, the application's default font.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("bare_qt"));
  if (argc >= 3) dialog.setFont(QFont(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2])));

  auto* label = new QLabel(QStringLiteral("開始番号(&K)"), &dialog);
  auto* edit = new QLineEdit(QStringLiteral("1"), &dialog);
  label->setBuddy(edit);
  auto* group = new QGroupBox(&dialog);
  auto* forward = new QRadioButton(QStringLiteral("正順(&S)"), group);
  auto* reverse = new QRadioButton(QStringLiteral("逆順(&B)"), group);
  auto* random = new QRadioButton(QStringLiteral("ランダム(&R)"), group);
  forward->setChecked(true);
  auto* run = new QPushButton(QStringLiteral("実行"), &dialog);
  auto* quit = new QPushButton(QStringLiteral("終了"), &dialog);
  QObject::connect(quit, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(run, &QPushButton::clicked, &dialog, &QDialog::accept);

  label->setGeometry(10, 20, 80, 20);
  edit->setGeometry(95, 18, 90, 24);
  group->setGeometry(90, 48, 270, 40);
  forward->setGeometry(8, 10, 80, 24);
  reverse->setGeometry(92, 10, 80, 24);
  random->setGeometry(176, 10, 90, 24);
  run->setGeometry(110, 100, 75, 26);
  quit->setGeometry(240, 100, 80, 26);
  dialog.setFixedSize(380, 140);

  dialog.show();
  return app.exec();
}
