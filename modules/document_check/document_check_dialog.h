// The dialog of the fleet document check: one table of every expired or soon-due document and of every
// oil change that is due or soon.
#pragma once

#include "app/base_dialog.h"
#include "modules/document_check/due_documents.h"

class QLabel;
class QTableWidget;

namespace document_check {

class DocumentCheckDialog : public BaseDialog
{
public:
    DocumentCheckDialog(const QList<DueItem>& items, const QDate& today, QWidget* parent = nullptr);

private:
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
};

} // namespace document_check
