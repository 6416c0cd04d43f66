// The app's one exported entry. For now it shows the product name; the full start-up
// order replaces it.
#include "product.h"

#include <engine/app_context.h>

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

extern "C" __attribute__((visibility("default"))) void
corvalin_app_entry(engine::AppContext* context) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName("appRoot");
    auto* layout = new QVBoxLayout(root.get());
    auto* name = new QLabel(root.get());
    name->setObjectName("productName");
    name->setTextFormat(Qt::PlainText);
    name->setText(QString::fromUtf8(corvalin::productName()));
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 2.5);
    name->setFont(font);
    layout->addWidget(name);
    context->setRootWidget(std::move(root));
}
