/*
 * Builds the about box from its form and fits the program's icon to the label that holds it.
 */
#include "AboutDlg.h"

#include <QIcon>

#include "DialogFont.h"
#include "ui_AboutDlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutDlg>()) {
  setFont(AboutBoxFont());
  m_ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  const QLabel* iconPlace = m_ui->IDC_STATIC_1;
  m_ui->IDC_STATIC_1->setPixmap(QIcon(QStringLiteral(":/qx-usb-programmer.png")).pixmap(iconPlace->size()));
  connect(m_ui->IDC_1, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::AboutDlg is a complete type, as the unique_ptr needs that to delete the
// form.
CAboutDlg::~CAboutDlg() = default;
