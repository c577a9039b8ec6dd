/*
 * Builds an entry form from the columns of the recipient dataset. At each showing, FormShow lists
 * the fields, has CalculerGeometrie place them, then makes a label and a bound edit for each;
 * FormHide destroys them all. On OK, Valider writes the edits to the row and checks the address
 * there, leaving the posting to the caller.
 */
#include "recipients/ui/TfAjoutDestinataire.h"

#include "core/BoiteMessage.h"
#include "core/Utils.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/DataSet.h"
#include "shell/EmplacementImage.h"
#include "shell/LiaisonChamps.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

// Serves both as the length of a field without a size and as the mark that makes CalculerGeometrie
// limit its width.
constexpr int TailleParDefaut = 255;

} // namespace

TfAjoutDestinataire::TfAjoutDestinataire(DataSet& destinataires, QWidget* proprietaire)
    : DialogueSaisie(proprietaire), m_destinataires(destinataires)
{
    setObjectName(QStringLiteral("fAjoutDestinataire"));
    QFont police(QStringLiteral("Arial"));
    police.setBold(true);
    police.setPixelSize(13);
    setFont(police);
    setContentsMargins(5, 5, 5, 5);
    // A frameless edit of one pixel: it is there only to take the focus in Valider.
    bpTmp = new QLineEdit(this);
    bpTmp->setObjectName(QStringLiteral("bpTmp"));
    bpTmp->setFrame(false);
    bpTmp->setGeometry(0, 0, 1, 1);
    resize(300, 120);
}

TfAjoutDestinataire::~TfAjoutDestinataire() = default;

// A field whose size is zero or less gets 255, so that setMaxLength still leaves room to type.
QList<TfAjoutDestinataire::Champ> TfAjoutDestinataire::ChampsSaisis(const DataSet& destinataires)
{
    QList<Champ> champs;
    for (int i = 3; i < destinataires.FieldCount(); ++i) {
        const ChampDonnees& champ = destinataires.Field(i);
        if (champ.Name().compare(QLatin1String("ListeRouge"), Qt::CaseInsensitive) == 0 ||
            champ.Name().compare(QLatin1String("Domaine"), Qt::CaseInsensitive) == 0)
            continue;
        champs.append({champ.Name(), champ.Size > 0 ? champ.Size : TailleParDefaut});
    }
    return champs;
}

// Pure computation, without any widget. Example with largeurX 10, a 1024 pixel window and the
// single field Email of size 255: the label takes 5 x 10 = 50, the edit would take 1505, more than
// the 924 left, so it gets 1024 - 50 - 100 = 874, and the dialog becomes 974 wide.
TfAjoutDestinataire::Geometrie TfAjoutDestinataire::CalculerGeometrie(const QList<Champ>& champs,
                                                                      int largeurX, int largeurFenetre,
                                                                      int hauteurEcran, QSize tailleInitiale)
{
    Geometrie g;
    qsizetype plusLong = 0;
    for (const Champ& champ : champs)
        plusLong = qMax(plusLong, champ.nom.size());
    g.largeurLibelle = champs.isEmpty() ? 100 : largeurX * static_cast<int>(plusLong);
    const int w = g.largeurLibelle;
    g.taille = tailleInitiale;
    int y = 5;
    for (const Champ& champ : champs) {
        g.libelles.append(QRect(0, y, w - 5, 20));
        int largeur = largeurX * (champ.taille == TailleParDefaut ? 150 : champ.taille) + 5;
        if (largeurFenetre - w - 50 < largeur)
            largeur = largeurFenetre - w - 100;
        g.edits.append(QRect(w, y - 4, largeur, 21));
        // Grows only when the line comes too near the bottom: from a height of 110, the line at y
        // = 5 changes nothing and the one at y = 30 asks for 150, limited to the screen's height
        // less 50.
        if (g.taille.height() < y + 100)
            g.taille.setHeight(qMin(y + 120, hauteurEcran - 50));
        if (g.taille.width() < largeur + w + 50)
            g.taille.setWidth(largeur + w + 50);
        y += 25;
    }
    // After three fields y is 80, so the buttons stand at 100.
    g.hautBoutons = y + 20;
    return g;
}

void TfAjoutDestinataire::FormShow()
{
    DialogueSaisie::FormShow();
    const QList<Champ> champs = ChampsSaisis(m_destinataires);
    const QWidget* fenetre = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* ecran = screen() ? screen() : QApplication::primaryScreen();
    const int largeurFenetre = fenetre ? fenetre->width() : 1024;
    const int hauteurEcran = ecran ? ecran->availableGeometry().height() : 768;
    // The places are within the dialog's border.
    const QMargins bord = contentsMargins();
    const Geometrie g = CalculerGeometrie(champs, QFontMetrics(font()).horizontalAdvance(QLatin1Char('X')),
                                          largeurFenetre, hauteurEcran, size().shrunkBy(bord));
    m_liaison = new LiaisonChamps(m_destinataires, this);
    for (int i = 0; i < champs.size(); ++i) {
        auto* libelle = new QLabel(champs[i].nom, this);
        libelle->setGeometry(g.libelles[i].translated(bord.left(), bord.top()));
        // A child made after its parent became visible stays hidden until it is shown explicitly.
        libelle->show();
        Libelles.append(libelle);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("ed") + champs[i].nom);
        edit->setGeometry(g.edits[i].translated(bord.left(), bord.top()));
        edit->setMaxLength(champs[i].taille);
        edit->show();
        m_liaison->Lier(edit, champs[i].nom);
        SuivreClavier(edit);
        Edits.append(edit);
    }
    resize(g.taille.grownBy(bord));
    // Placed after the resize, since the middle depends on the final width; the buttons leave 10
    // pixels between them.
    bpValid->move(qMax(bord.left(), width() / 2 - bpValid->width() - 5), g.hautBoutons + bord.top());
    bpAbandon->move(width() / 2 + 5, g.hautBoutons + bord.top());
    PremierEdit = Edits.value(0);
    if (PremierEdit)
        PremierEdit->setFocus();
    if (fenetre)
        move(fenetre->geometry().center() - rect().center());
}

// Undoes what FormShow made; otherwise a second showing would add its fields to the old ones.
// PremierEdit is cleared because it points into the deleted list.
void TfAjoutDestinataire::FormHide()
{
    DialogueSaisie::FormHide();
    qDeleteAll(Libelles);
    qDeleteAll(Edits);
    Libelles.clear();
    Edits.clear();
    PremierEdit = nullptr;
    delete m_liaison;
    m_liaison = nullptr;
}

QWidget* TfAjoutDestinataire::ControleSaisie() const
{
    return PremierEdit;
}

bool TfAjoutDestinataire::Valider()
{
    // The edit being typed in writes its value when it loses the focus.
    bpTmp->setFocus();
    try {
        // A value the dataset refuses is reported here and keeps the dialog open, instead of the
        // exception leaving the handler.
        if (m_liaison)
            m_liaison->Valider();
    } catch (const ErreurBaseDeDonnees& erreur) {
        boiteMessage().erreur(erreur.Message());
        return false;
    }
    // Read from the row, not from an edit, so it has to come after the values are written. Spaces
    // around the address do not make it refused.
    const QString adresse = m_destinataires.FieldByName(QStringLiteral("Email")).AsString().trimmed();
    if (VerifierSyntaxeEmail(adresse))
        return true;
    boiteMessage().information(QStringLiteral("Invalid email"));
    if (PremierEdit)
        PremierEdit->setFocus();
    return false;
}
