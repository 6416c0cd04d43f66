/*
 * Builds a bare widget with the product name centred in it.
 */
#include "shell/ui/placeholder_root.h"

#include "product.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvalin::shell {

// The caller owns the root; the layout and the label are its children and are deleted with it.
std::unique_ptr<QWidget> makePlaceholderRoot() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName("appRoot");
    auto* layout = new QVBoxLayout(root.get());
    auto* name = new QLabel(QString::fromUtf8(productName()), root.get());
    name->setObjectName("productName");
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSize(28);
    name->setFont(font);
    layout->addWidget(name);
    return root;
}

} // namespace corvalin::shell
