#include "gui/widgets/searchbutton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

SearchButton::SearchButton(const QString &placeholder, QLineEdit *field)
    : ImageButton(field), m_field(field), m_lastSearch(field->text())
{
    connect(this, &QPushButton::clicked, this, &SearchButton::clickToSearch);

    const int side = field->sizeHint().height();
    setFixedSize(side, side);
    // Enter in the field searches as well: the button needs no focus of its own.
    setFocusPolicy(Qt::NoFocus);
    describe(QObject::tr("Search"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);

    auto *layout = new QHBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    layout->addWidget(this);
    field->setTextMargins(0, 1, side, 1);
    if (!placeholder.isEmpty())
        field->setPlaceholderText(placeholder);
}

void SearchButton::clickToSearch()
{
    m_lastSearch = m_field->text();
    emit search(m_lastSearch);
}

void SearchButton::paintEvent(QPaintEvent *event)
{
    if (m_state == Plain) {
        ImageButton::paintEvent(event);
        return;
    }
    // Only the picture: the field's own background shows around the magnifier.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawStretchedImage(painter, m_state);
}
