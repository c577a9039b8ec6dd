// Draws the program's button pictures and writes them, with the resource file that lists them,
// next to this file. Run it again after changing a picture:
//   g++ -std=c++20 -fPIC DessinerImages.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/dessiner &&
//   QT_QPA_PLATFORM=offscreen /tmp/dessiner <this folder> <folder of the .qrc>
// Buttons without a selected picture get the key colour RGB 209, 206, 199 around their shape; the
// image button turns it transparent.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

// Paints each picture as a coloured frame with a glyph, a word or a few strokes on it, saves it as
// PNG, then lists the saved names in the resource file. main builds the glyph map once and hands
// it to the icon painter, which looks up the lower-cased stem; word buttons find their width and
// label in a table the same way. A Teinte selects the look of each state. Glyphs draw with the pen
// already set on the painter, so the frame comes first, then the pen, then the glyph.
const QColor cle(209, 206, 199);

// Colours of one button state: fond fills the rounded frame, bord outlines it, and trait draws the
// glyph or word on top.
struct Teinte
{
    QColor fond, bord, trait;
};
// normal gives the _off pictures and survol the _on ones. selection serves the _over pictures of
// the pages, whereas btn_verification_over is painted with survol.
const Teinte normal{QColor(0xe4, 0xea, 0xf1), QColor(0x7d, 0x8f, 0xa3), QColor(0x2f, 0x3e, 0x4e)};
const Teinte survol{QColor(0xcf, 0xe4, 0xfa), QColor(0x2a, 0x78, 0xc2), QColor(0x14, 0x55, 0x96)};
const Teinte selection{QColor(0x1f, 0x4e, 0x86), QColor(0x12, 0x33, 0x5c), QColor(0xff, 0xff, 0xff)};

using Glyphe = std::function<void(QPainter&, const QRectF&)>;

// Besides softening line ends, the round cap makes drawPoint leave a round dot as wide as the pen,
// which is how btn_detail gets its bullets.
QPen plume(const QColor& couleur, qreal largeur = 2.0)
{
    return QPen(couleur, largeur, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The size is in pixels, so a label keeps its size whatever the screen resolution. Qt substitutes
// another family when this one is not installed, so the pictures depend on the fonts of the
// machine that runs the program. The colour is that of the current pen.
void texte(QPainter& p, const QRectF& r, const QString& t, int taille, bool gras = true,
           bool italique = false, bool souligne = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(taille);
    f.setBold(gras);
    f.setItalic(italique);
    f.setUnderline(souligne);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, t);
}

// The tip is at pointe and the base lies h behind it; sens is 1 to point right and -1 to point
// left. With tip (16, 13), sens 1 and h 5, the base runs from (11, 8) to (11, 18). It is filled
// with the pen colour, because glyphs are drawn without a brush.
void triangle(QPainter& p, QPointF pointe, qreal sens, qreal h)
{
    QPainterPath c;
    c.moveTo(pointe);
    c.lineTo(pointe.x() - sens * h, pointe.y() - h);
    c.lineTo(pointe.x() - sens * h, pointe.y() + h);
    c.closeSubpath();
    p.fillPath(c, p.pen().color());
}

// The head is at a, the second point. The line l is reversed so that it starts there, and changing
// its length or angle keeps that start fixed. For an arrow going straight down, l points up at 90
// degrees, and the two barbs leave the tip at 130 and 50 degrees. The two points must differ, or
// there is no direction to follow.
void fleche(QPainter& p, QPointF de, QPointF a)
{
    p.drawLine(de, a);
    const QLineF l(a, de);
    QLineF b1 = l;
    b1.setLength(4.5);
    b1.setAngle(l.angle() + 40);
    QLineF b2 = l;
    b2.setLength(4.5);
    b2.setAngle(l.angle() - 40);
    p.drawLine(b1);
    p.drawLine(b2);
}

// Each pair holds the start and end of a line as fractions of the width of r. The lines are spread
// evenly between 3 pixels below the top and 3 above the bottom: four lines in a 14-pixel square
// starting at y = 6 fall at 9, 11.67, 14.33 and 17.
void lignes(QPainter& p, const QRectF& r, const QList<std::pair<qreal, qreal>>& debutsFins)
{
    qreal y = r.top() + 3;
    // n lines have n - 1 gaps. The minimum of 1 avoids a division by zero for a single line, which
    // then stays at the top.
    const qreal pas = (r.height() - 6) / qMax<qsizetype>(1, debutsFins.size() - 1);
    for (const auto& [d, f] : debutsFins) {
        p.drawLine(QPointF(r.left() + d * r.width(), y), QPointF(r.left() + f * r.width(), y));
        y += pas;
    }
}

// The left edge is 2 inside r while the right edge lies on it. The outline is stroked without a
// fill, so the two overlapping sheets of btn_reemettre both show through.
void document(QPainter& p, const QRectF& r)
{
    QPainterPath c;
    c.moveTo(r.left() + 2, r.top());
    c.lineTo(r.right() - 4, r.top());
    c.lineTo(r.right(), r.top() + 4);
    c.lineTo(r.right(), r.bottom());
    c.lineTo(r.left() + 2, r.bottom());
    c.closeSubpath();
    p.drawPath(c);
}

// The extra line of the open folder runs 2 pixels past the right of r, so iconeouvrir passes a
// rectangle shortened by 2 on that side.
void dossier(QPainter& p, const QRectF& r, bool ouvert)
{
    QPainterPath c;
    c.moveTo(r.left(), r.bottom());
    c.lineTo(r.left(), r.top() + 2);
    c.lineTo(r.left() + 5, r.top() + 2);
    c.lineTo(r.left() + 7, r.top() + 4);
    c.lineTo(r.right(), r.top() + 4);
    c.lineTo(r.right(), r.bottom());
    c.closeSubpath();
    p.drawPath(c);
    if (ouvert)
        p.drawLine(QPointF(r.left() + 3, r.top() + 8), QPointF(r.right() + 2, r.top() + 8));
}

// The top is left open so that an arrow or a cross can be drawn entering the tray.
void bac(QPainter& p, const QRectF& r)
{
    p.drawLine(QPointF(r.left(), r.bottom() - 5), QPointF(r.left(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
    p.drawLine(QPointF(r.right(), r.bottom()), QPointF(r.right(), r.bottom() - 5));
}

void croix(QPainter& p, const QRectF& r)
{
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// Three parallel slanted strokes form the body and a short one at the bottom left the tip. The
// offsets are pixels, not fractions, so a smaller r gives a shorter pencil of the same thickness.
void crayon(QPainter& p, const QRectF& r)
{
    p.drawLine(QPointF(r.left() + 2, r.bottom() - 2), QPointF(r.right() - 2, r.top() + 2));
    p.drawLine(QPointF(r.left() + 1, r.bottom() - 5), QPointF(r.right() - 5, r.top() + 1));
    p.drawLine(QPointF(r.left() + 5, r.bottom() - 1), QPointF(r.right() - 1, r.top() + 5));
    p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.left() + 2, r.bottom() - 2));
}

// The curve and its head are described once, pointing left; the right-hand version is the same
// drawing mirrored. save and restore keep the mirror from affecting what is painted later.
void fleches(QPainter& p, const QRectF& r, bool gauche)
{
    p.save();
    if (!gauche) {
        // Qt applies the last transform added first: a point is moved so that the centre becomes
        // the origin, flipped, then moved back. With the centre at 13, the tip at x = 9 becomes
        // -4, then 4, then 17.
        p.translate(r.center());
        p.scale(-1, 1);
        p.translate(-r.center());
    }
    QPainterPath arc;
    arc.moveTo(r.right() - 2, r.bottom() - 2);
    arc.cubicTo(r.right() - 1, r.top() + 4, r.left() + 8, r.top() + 2, r.left() + 3, r.center().y());
    p.drawPath(arc);
    fleche(p, QPointF(r.left() + 6, r.center().y() - 1), QPointF(r.left() + 3, r.center().y()));
    p.restore();
}

// Keys must be lower case, because icone lower-cases the stem before its lookup. The offsets
// inside the glyphs are tuned to the 14 by 14 square that icone passes, so a change of that size
// means checking them again.
std::map<QString, Glyphe> glyphes()
{
    std::map<QString, Glyphe> g;
    // The inner function copies barres and sens, since it lives on in the returned map after this
    // call has ended.
    auto nav = [](int barres, qreal sens) {
        return [barres, sens](QPainter& p, const QRectF& r) {
            const QPointF c = r.center();
            // The tip is 3 past the centre in the direction of travel and the optional bar 1.5
            // beyond it. Around a centre of 13, pointing right, the base is at 11, the tip at 16
            // and the bar at 17.5.
            const qreal x = c.x() + sens * 3;
            triangle(p, QPointF(x, c.y()), sens, 5);
            if (barres)
                p.drawLine(QPointF(x + sens * 1.5, c.y() - 5), QPointF(x + sens * 1.5, c.y() + 5));
        };
    };
    auto alignement = [](QList<std::pair<qreal, qreal>> l) {
        return [l](QPainter& p, const QRectF& r) { lignes(p, r, l); };
    };
    g["btn_add"] = [](QPainter& p, const QRectF& r) {
        p.drawLine(QPointF(r.center().x(), r.top() + 1), QPointF(r.center().x(), r.bottom() - 1));
        p.drawLine(QPointF(r.left() + 1, r.center().y()), QPointF(r.right() - 1, r.center().y()));
    };
    g["btn_change"] = crayon;
    g["btn_delete"] = [](QPainter& p, const QRectF& r) { croix(p, r.adjusted(2, 2, -2, -2)); };
    // The lines give up 6 pixels on the right so that the 5-pixel cross keeps clear of them: they
    // end at x = 14 and the cross starts at 15.
    g["btn_deletelist"] = [](QPainter& p, const QRectF& r) {
        lignes(p, r.adjusted(0, 0, -6, 0), {{0, 1}, {0, 1}, {0, 1}});
        croix(p, QRectF(r.right() - 5, r.bottom() - 5, 5, 5));
    };
    // Import and export share the tray and swap the two ends of the arrow; the second point gets
    // the head, here 3 above the bottom of the tray.
    g["btn_import"] = [](QPainter& p, const QRectF& r) {
        bac(p, r);
        fleche(p, QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom() - 3));
    };
    g["btn_export"] = [](QPainter& p, const QRectF& r) {
        bac(p, r);
        fleche(p, QPointF(r.center().x(), r.bottom() - 3), QPointF(r.center().x(), r.top()));
    };
    g["btn_annuleimport"] = [](QPainter& p, const QRectF& r) {
        bac(p, r);
        croix(p, QRectF(r.center().x() - 4, r.top(), 8, 8));
    };
    g["btn_select"] = [](QPainter& p, const QRectF& r) {
        p.drawRect(r.adjusted(1, 1, -1, -1));
        p.drawPolyline(
            QPolygonF({QPointF(r.left() + 4, r.center().y()), QPointF(r.center().x() - 1, r.bottom() - 4),
                       QPointF(r.right() - 3, r.top() + 4)}));
    };
    g["btn_selecthtmlfile"] = [](QPainter& p, const QRectF& r) {
        document(p, r.adjusted(2, 0, -2, 0));
        texte(p, r.adjusted(2, 3, -2, 0), QStringLiteral("H"), 9);
    };
    g["btn_openhtmleditor"] = [](QPainter& p, const QRectF& r) {
        document(p, r.adjusted(0, 0, -5, 0));
        crayon(p, QRectF(r.center().x(), r.center().y() - 2, r.width() / 2, r.height() / 2 + 2));
    };
    g["btn_reemettre"] = [](QPainter& p, const QRectF& r) {
        document(p, r.adjusted(0, 0, -5, -5));
        document(p, r.adjusted(5, 5, 0, 0));
    };
    g["btn_mettreajour"] = [](QPainter& p, const QRectF& r) {
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        fleche(p, QPointF(r.center().x(), r.top() + 3), QPointF(r.center().x(), r.bottom() - 3));
    };
    g["btn_debutmax"] = nav(1, -1);
    g["btn_debut"] = nav(0, -1);
    g["btn_fin"] = nav(0, 1);
    g["btn_finmax"] = nav(1, 1);
    g["btn_refresh"] = [](QPainter& p, const QRectF& r) {
        // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // goes from 60 to 350 degrees and leaves a gap at the upper right, where the arrow head
        // goes.
        p.drawArc(r.adjusted(1, 1, -1, -1), 60 * 16, 290 * 16);
        fleche(p, QPointF(r.right() - 4, r.top() + 1), QPointF(r.right() - 1, r.top() + 5));
    };
    g["btn_search"] = [](QPainter& p, const QRectF& r) {
        p.drawEllipse(QRectF(r.left(), r.top(), r.width() * 0.65, r.height() * 0.65));
        // The circle crosses the diagonal at about 0.56 of the side, so a handle starting at 0.6
        // begins just outside it and the thickness of the strokes joins the two.
        p.drawLine(QPointF(r.left() + r.width() * 0.6, r.top() + r.height() * 0.6), r.bottomRight());
    };
    g["btn_detail"] = [](QPainter& p, const QRectF& r) {
        for (int i = 0; i < 3; ++i) {
            // Three rows, 2 pixels inside the top and bottom: for r from 6 to 20, y is 8, 13 and
            // 18. btn_puce and btn_numerotation use the same spacing.
            const qreal y = r.top() + 2 + i * (r.height() - 4) / 2;
            p.drawPoint(QPointF(r.left() + 1, y));
            p.drawLine(QPointF(r.left() + 5, y), QPointF(r.right(), y));
        }
    };
    g["btn_report"] = [](QPainter& p, const QRectF& r) {
        document(p, r.adjusted(1, 0, -1, 0));
        // The three bars of the chart stand on the bottom of this inner rectangle, and the middle
        // one takes its full height.
        const QRectF b = r.adjusted(5, 5, -4, -2);
        p.drawLine(QPointF(b.left(), b.bottom()), QPointF(b.left(), b.center().y()));
        p.drawLine(QPointF(b.center().x(), b.bottom()), QPointF(b.center().x(), b.top()));
        p.drawLine(QPointF(b.right(), b.bottom()), QPointF(b.right(), b.center().y() + 2));
    };
    g["btn_dossier"] = [](QPainter& p, const QRectF& r) { dossier(p, r.adjusted(0, 1, 0, -1), false); };
    g["iconeouvrir"] = [](QPainter& p, const QRectF& r) { dossier(p, r.adjusted(0, 1, -2, -1), true); };
    g["btn_champ"] = [](QPainter& p, const QRectF& r) { texte(p, r, QStringLiteral("[ ]"), 11); };
    g["btn_bold"] = [](QPainter& p, const QRectF& r) { texte(p, r, QStringLiteral("B"), 14); };
    g["btn_italic"] = [](QPainter& p, const QRectF& r) { texte(p, r, QStringLiteral("I"), 14, true, true); };
    g["btn_souligne"] = [](QPainter& p, const QRectF& r) {
        texte(p, r, QStringLiteral("U"), 14, true, false, true);
    };
    g["btn_couleur"] = [](QPainter& p, const QRectF& r) {
        // The letter is raised by 3 to make room for the colour bar. The bar has a fixed colour,
        // so it stays the same in the normal and hover pictures.
        texte(p, r.adjusted(0, -3, 0, -3), QStringLiteral("A"), 13);
        p.fillRect(QRectF(r.left() + 1, r.bottom() - 2, r.width() - 2, 3), QColor(0xc0, 0x39, 0x2b));
    };
    g["btn_couleurfond"] = [](QPainter& p, const QRectF& r) {
        // The fill must come before the letter, which it would otherwise cover.
        p.fillRect(r, QColor(0xf4, 0xd0, 0x3f));
        texte(p, r, QStringLiteral("A"), 13);
    };
    g["btn_insertimage"] = [](QPainter& p, const QRectF& r) {
        p.drawRect(r.adjusted(0, 1, 0, -1));
        p.drawPolyline(
            QPolygonF({QPointF(r.left() + 1, r.bottom() - 3), QPointF(r.left() + 5, r.center().y()),
                       QPointF(r.center().x() + 1, r.bottom() - 4),
                       QPointF(r.right() - 4, r.center().y() + 1), QPointF(r.right(), r.bottom() - 2)}));
        p.drawEllipse(QPointF(r.right() - 4, r.top() + 5), 1.5, 1.5);
    };
    g["btn_lien"] = [](QPainter& p, const QRectF& r) {
        p.save();
        // After the move and the turn, coordinates are relative to the centre and run along the
        // slanted chain. The two links span -8 to 1 and -1 to 8, so they overlap by 2 in the
        // middle.
        p.translate(r.center());
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-8, -3, 9, 6), 3, 3);
        p.drawRoundedRect(QRectF(-1, -3, 9, 6), 3, 3);
        p.restore();
    };
    g["btn_hr"] = [](QPainter& p, const QRectF& r) {
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    };
    g["btn_puce"] = [](QPainter& p, const QRectF& r) {
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + 2 + i * (r.height() - 4) / 2;
            p.drawEllipse(QPointF(r.left() + 2, y), 1, 1);
            p.drawLine(QPointF(r.left() + 6, y), QPointF(r.right(), y));
        }
    };
    g["btn_numerotation"] = [](QPainter& p, const QRectF& r) {
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + 2 + i * (r.height() - 4) / 2;
            // The box is 8 high and centred on y, which lines the digit up with its rule. It spans
            // x = 4 to 12 when r starts at 6, and the rule starts at 13.
            texte(p, QRectF(r.left() - 2, y - 4, 8, 8), QString::number(i + 1), 7);
            p.drawLine(QPointF(r.left() + 7, y), QPointF(r.right(), y));
        }
    };
    g["btn_augmentretrait"] = [](QPainter& p, const QRectF& r) {
        // The two middle lines start at 0.45 of the width to leave a space for the arrow: they
        // begin at x = 12.3 and the arrow stays between 6 and 11. btn_diminueretrait differs by
        // the direction of its arrow.
        lignes(p, r, {{0, 1}, {0.45, 1}, {0.45, 1}, {0, 1}});
        fleche(p, QPointF(r.left(), r.center().y()), QPointF(r.left() + 5, r.center().y()));
    };
    g["btn_diminueretrait"] = [](QPainter& p, const QRectF& r) {
        lignes(p, r, {{0, 1}, {0.45, 1}, {0.45, 1}, {0, 1}});
        fleche(p, QPointF(r.left() + 5, r.center().y()), QPointF(r.left(), r.center().y()));
    };
    // The second and fourth lines are shortened on the side away from the alignment. For text set
    // to the right, 0.4 to 1 gives x = 11.6 to 20 in a square that starts at 6.
    g["btn_txtgauche"] = alignement({{0, 1}, {0, 0.6}, {0, 1}, {0, 0.6}});
    g["btn_txtcentre"] = alignement({{0, 1}, {0.2, 0.8}, {0, 1}, {0.2, 0.8}});
    g["btn_txtdroit"] = alignement({{0, 1}, {0.4, 1}, {0, 1}, {0.4, 1}});
    g["btn_txtjustifi"] = alignement({{0, 1}, {0, 1}, {0, 1}, {0, 1}});
    g["btn_tableauhtml"] = [](QPainter& p, const QRectF& r) {
        p.drawRect(r);
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    };
    g["btn_undo"] = [](QPainter& p, const QRectF& r) { fleches(p, r, true); };
    g["btn_redo"] = [](QPainter& p, const QRectF& r) { fleches(p, r, false); };
    g["btn_chargermodel"] = [](QPainter& p, const QRectF& r) {
        // The folder is lowered by 4 so that the arrow coming from above ends before reaching it.
        dossier(p, r.adjusted(0, 4, 0, 0), true);
        fleche(p, QPointF(r.center().x(), r.top() - 1), QPointF(r.center().x(), r.top() + 6));
    };
    g["btn_charger1model"] = [](QPainter& p, const QRectF& r) {
        document(p, r.adjusted(2, 0, -2, 0));
        fleche(p, QPointF(r.center().x(), r.top() + 2), QPointF(r.center().x(), r.bottom() - 3));
    };
    g["btn_enregistremodel"] = [](QPainter& p, const QRectF& r) {
        p.drawRect(r.adjusted(1, 1, -1, -1));
        p.drawRect(QRectF(r.left() + 5, r.top() + 1, r.width() - 10, 5));
        p.drawRect(QRectF(r.left() + 4, r.center().y() + 1, r.width() - 8, r.height() / 2 - 3));
    };
    // A tick that scales with r, shared by two glyphs. They capture it by copy because this
    // variable ends with the function while the glyphs live on in the map.
    auto coche = [](QPainter& p, const QRectF& r) {
        p.drawPolyline(
            QPolygonF({QPointF(r.left() + 1, r.center().y()), QPointF(r.center().x() - 1, r.bottom() - 2),
                       QPointF(r.right() - 1, r.top() + 2)}));
    };
    g["btn_controle_integrite"] = [coche](QPainter& p, const QRectF& r) {
        QPainterPath e;
        e.moveTo(r.center().x(), r.top());
        e.lineTo(r.right(), r.top() + 3);
        e.cubicTo(r.right(), r.bottom() - 3, r.center().x() + 2, r.bottom(), r.center().x(), r.bottom());
        e.cubicTo(r.center().x() - 2, r.bottom(), r.left(), r.bottom() - 3, r.left(), r.top() + 3);
        e.closeSubpath();
        p.drawPath(e);
        coche(p, r.adjusted(4, 4, -4, -4));
    };
    g["btn_verification"] = [coche](QPainter& p, const QRectF& r) {
        texte(p, r.adjusted(-2, -2, -6, -4), QStringLiteral("@"), 12);
        coche(p, QRectF(r.center().x(), r.center().y(), r.width() / 2, r.height() / 2));
    };
    g["icone_apercu"] = [](QPainter& p, const QRectF& r) {
        QPainterPath oeil;
        oeil.moveTo(r.left(), r.center().y());
        // A quadratic curve rises halfway to its control point. With the centre at 13 and the
        // control at 4, the lid peaks at 8.5, so a control outside r still gives an eye inside it.
        oeil.quadTo(r.center().x(), r.top() - 2, r.right(), r.center().y());
        oeil.quadTo(r.center().x(), r.bottom() + 2, r.left(), r.center().y());
        p.drawPath(oeil);
        p.drawEllipse(r.center(), 2.5, 2.5);
    };
    g["icone_quitter"] = [](QPainter& p, const QRectF& r) {
        // The arc starts at 120 degrees and turns 300, ending at 60. The 60-degree gap is centred
        // on the top, where the vertical stroke passes.
        p.drawArc(r.adjusted(1, 2, -1, 0), 120 * 16, 300 * 16);
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.center().y()));
    };
    return g;
}

// Width and label of the buttons that carry a word.
const std::map<QString, std::pair<int, QString>> boutonsTexte = {
    {"btn_ok", {84, "OK"}},
    {"btn_cancel", {84, "Cancel"}},
    {"btn_parametre", {84, "Settings"}},
    {"btn_txt_suivant", {84, "Next"}},
    {"btn_txt_precedent", {84, "Previous"}},
    {"btn_txt_test", {84, "Test"}},
    {"btn_txt_parcourir", {84, "Browse"}},
    {"btn_txt_rechercher", {84, "Search"}},
    {"btn_txt_fermer", {84, "Close"}},
    {"btn_txt_message", {84, "Message"}},
    {"btn_txt_pause", {84, "Pause"}},
    {"btn_txt_reprise", {84, "Resume"}},
    {"btn_txt_select_sourcetxt", {84, "Select"}},
    {"btn_txt_start_emailing", {84, "Start"}},
    {"btn_txt_zoom", {84, "Zoom"}},
};

// The spelling and case used here go into the file names and resource aliases, while the glyph
// lookup ignores case. Each stem needs its glyph, or the lookup throws. btn_verification is left
// out because its pictures follow another naming and are written separately in main.
const QStringList stemsIcones = {
    "Btn_add",
    "Btn_change",
    "Btn_delete",
    "Btn_deleteList",
    "Btn_annuleImport",
    "Btn_import",
    "Btn_export",
    "Btn_select",
    "Btn_selectHTMLfile",
    "Btn_openHTMLeditor",
    "Btn_reemettre",
    "Btn_mettreAjour",
    "Btn_debut",
    "Btn_debutMax",
    "Btn_fin",
    "Btn_finMax",
    "btn_refresh",
    "btn_search",
    "btn_detail",
    "btn_report",
    "btn_dossier",
    "btn_champ",
    "btn_bold",
    "btn_italic",
    "btn_souligne",
    "btn_couleur",
    "btn_couleurFond",
    "btn_insertImage",
    "btn_lien",
    "btn_hr",
    "btn_puce",
    "btn_numerotation",
    "btn_augmentRetrait",
    "btn_diminueRetrait",
    "btn_TXTgauche",
    "btn_TXTcentre",
    "btn_TXTdroit",
    "btn_TXTjustifi",
    "btn_tableauHTML",
    "btn_undo",
    "btn_redo",
    "btn_chargerModel",
    "btn_charger1Model",
    "btn_enregistreModel",
    "btn_controle_integrite",
    "icone_apercu",
    "icone_quitter",
    "iconeOuvrir",
};
// Each stem needs an entry in boutonsTexte under its lower-cased name, or bouton throws when it
// asks for the width and label.
const QStringList stemsTexte = {
    "Btn_OK",
    "Btn_cancel",
    "Btn_parametre",
    "btn_txt_suivant",
    "btn_txt_precedent",
    "btn_txt_test",
    "btn_txt_parcourir",
    "btn_txt_rechercher",
    "btn_txt_fermer",
    "btn_txt_message",
    "btn_txt_pause",
    "btn_txt_reprise",
    "btn_txt_select_sourceTXT",
    "btn_txt_start_emailing",
    "btn_txt_zoom",
};
// File stem and drawn word are separate, so a label can change without renaming the pictures.
// These buttons get a third picture, for the selected page.
const QList<std::pair<QString, QString>> pages = {
    {"Btn_message", "Message"},
    {"Btn_destnataire", "Recipients"},
    {"Btn_envoi", "Sending"},
    {"Btn_statistique", "Tracking"},
};

// Paints the background on which the other painters draw. The format has no alpha channel, so the
// corners outside the rounded shape need a real colour: the key colour when avecCle is true,
// otherwise fond, which makes the corners blend with the button.
QImage cadre(QSize taille, const Teinte& t, bool avecCle)
{
    QImage image(taille, QImage::Format_RGB32);
    image.fill(avecCle ? cle : t.fond);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel line centred on a whole coordinate would be smeared over two pixels by
    // antialiasing. The half-pixel inset puts it on pixel centres and keeps it inside the image:
    // 0.5 to 25.5 for a width of 26.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(taille)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.bord, 1));
    p.setBrush(t.fond);
    p.drawRoundedRect(r, 5, 5);
    return image;
}

// The stem may be in any case, but its glyph must exist, since at throws on an unknown key. The
// 14-pixel glyph square leaves a margin of 6 on each side of the 26-pixel image.
QImage icone(const QString& stem, const Teinte& t, const std::map<QString, Glyphe>& g)
{
    QImage image = cadre(QSize(26, 26), t, true);
    QPainter p(&image);
    // This is a new painter, so nothing set by cadre carries over: smoothing, pen and brush are
    // chosen again before the glyph runs. Without a brush, closed shapes stay outlines.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(plume(t.trait, 1.6));
    p.setBrush(Qt::NoBrush);
    g.at(stem.toLower())(p, QRectF(6, 6, 14, 14));
    return image;
}

// The width comes from the table and the height is fixed at 26, like the icons. Smoothing is asked
// for text alone, because cadre has already drawn the shape.
QImage bouton(const QString& stem, const Teinte& t, bool avecCle)
{
    const auto& [largeur, libelle] = boutonsTexte.at(stem.toLower());
    QImage image = cadre(QSize(largeur, 26), t, avecCle);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(t.trait);
    texte(p, QRectF(0, 0, largeur, 26), libelle, 12);
    return image;
}

// Page buttons are drawn without the key colour, so their corners take the fill colour of the
// state.
QImage page(const QString& libelle, const Teinte& t)
{
    QImage image = cadre(QSize(132, 34), t, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(t.trait);
    texte(p, QRectF(0, 0, 132, 34), libelle, 14);
    return image;
}

// Any name other than the two tested gets the cross; icone_fermeture relies on this, and a new
// name needs its own branch. The 10-pixel square is centred in the 22 by 20 image.
QImage fenetre(const QString& nom, const Teinte& t)
{
    QImage image = cadre(QSize(22, 20), t, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(plume(t.trait, 1.6));
    const QRectF r(6, 5, 10, 10);
    if (nom == "icone_reduction")
        p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
    else if (nom == "icone_agrandissement")
        p.drawRect(r);
    else
        croix(p, r);
    return image;
}

} // namespace

// Returns 2 when an argument is missing. Pictures are written first, because the resource file is
// made from the names saved; a failed save aborts the program before that file is touched.
int main(int argc, char* argv[])
{
    // Qt needs this object before any text is painted on an image, as its fonts depend on it.
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        QTextStream(stderr) << "usage: dessiner <picture folder> <folder of the .qrc>\n";
        return 2;
    }
    const QDir dossier(QString::fromLocal8Bit(argv[1]));
    const QDir dossierQrc(QString::fromLocal8Bit(argv[2]));
    QStringList ecrits;
    // Saves one picture, replacing a file of the same name. The name is recorded after a
    // successful save, so the resource file lists nothing that was not written.
    auto ecrire = [&](const QString& nom, const QImage& image) {
        const QString chemin = dossier.filePath(nom + ".png");
        if (!image.save(chemin, "PNG"))
            qFatal("cannot write %s", qPrintable(chemin));
        ecrits << nom;
    };
    const auto g = glyphes();
    for (const QString& stem : stemsIcones) {
        ecrire(stem + "_off", icone(stem, normal, g));
        ecrire(stem + "_on", icone(stem, survol, g));
    }
    for (const QString& stem : stemsTexte) {
        ecrire(stem + "_off", bouton(stem, normal, true));
        ecrire(stem + "_on", bouton(stem, survol, true));
    }
    for (const auto& [stem, libelle] : pages) {
        ecrire(stem + "_off", page(libelle, normal));
        ecrire(stem + "_on", page(libelle, survol));
        ecrire(stem + "_over", page(libelle, selection));
    }
    // The plain picture has no _off suffix and the second one ends in _over although it has the
    // hover colours, so the loop over stemsIcones cannot produce this pair.
    ecrire("btn_verification", icone("btn_verification", normal, g));
    ecrire("btn_verification_over", icone("btn_verification", survol, g));
    // Title-bar icons of the main window (plain pictures, no hover).
    for (const QString nom : {"icone_reduction", "icone_agrandissement", "icone_fermeture"})
        ecrire(nom, fenetre(nom, normal));

    QFile qrc(dossierQrc.filePath("ImagesShell.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        qFatal("cannot write %s", qPrintable(qrc.fileName()));
    // Declared after the file, the stream is destroyed before it, so its buffered text is flushed
    // while the file is still open.
    QTextStream out(&qrc);
    out << "<RCC>\n  <qresource prefix=\"/images\">\n";
    // Sorting makes the list independent of the drawing order. Ignoring case keeps names starting
    // with Btn and btn together.
    ecrits.sort(Qt::CaseInsensitive);
    // Paths in a .qrc are read relative to its own folder, so the two folders can move together.
    // The alias hides this path: a picture is reached as :/images/ followed by its file name.
    const QString relatif = dossierQrc.relativeFilePath(dossier.absolutePath());
    for (const QString& nom : ecrits)
        out << "    <file alias=\"" << nom << ".png\">" << relatif << '/' << nom << ".png</file>\n";
    out << "  </qresource>\n</RCC>\n";
    return 0;
}
