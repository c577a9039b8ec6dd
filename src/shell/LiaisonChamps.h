#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ChampDonnees;
class DataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Ties edits to fields of a DataSet, as data-aware controls do: each edit shows its field in the
// current row (display text while browsing, entry text while editing) and follows the cursor;
// the user's first change puts the dataset in edit (a handler that aborts the edit has its reason
// shown and puts the stored value back); the text reaches the field through SetText (hence OnSetText) when
// the edit loses focus or is confirmed, and at the latest when the dataset posts. A check box writes a
// boolean field's value, else "1" or "0"; a list writes its chosen item's text.
// A text the field (or the edit's own check) refuses is told once when the edit is left, the focus
// then back on the edit with the text kept; it also fails the post (Valider's caller tells it, and
// leaving the edit does not tell it again until its text changes).
class LiaisonChamps : public QObject
{
    Q_OBJECT

public:
    explicit LiaisonChamps(DataSet& dataset, QObject* parent = nullptr);
    ~LiaisonChamps() override;

    void Lier(QLineEdit* edition, const QString& champ);
    void Lier(QCheckBox* caseACocher, const QString& champ);
    void Lier(QComboBox* liste, const QString& champ);
    void Lier(QPlainTextEdit* texte, const QString& champ);
    // A lookup list: the items are the rows of `source` (text: its field `champAffiche`), the
    // field takes the chosen row's `champCleSource` and shows the row whose key it holds. The
    // items follow the source's rows.
    void LierListeLookup(QComboBox* liste, const QString& champ, DataSet& source,
                         const QString& champCleSource, const QString& champAffiche);
    void Delier(QWidget* controle);
    // A check of the edit's text before it reaches the field: the reason it is refused, or an
    // empty text.
    using Verification = std::function<QString(const QString& texte)>;
    void Verifier(QLineEdit* edition, Verification verification);
    // Who tells a text refused when its edit is left (by default the error box, then the focus
    // back on the edit).
    using SignalementRefus = std::function<void(QWidget* controle, const QString& raison)>;
    void DefinirSignalementRefus(SignalementRefus signalement);
    // The edit whose text the last Valider refused.
    QWidget* ControleRefuse() const { return m_refuse; }

    // Writes the pending texts of the edits into their fields; throws what a field refuses.
    void Valider();
    // Shows the fields again in every edit (pending texts are dropped).
    void Afficher();

private:
    enum class Genre
    {
        Ligne,
        Case,
        Liste,
        Texte,
        Lookup
    };
    struct Lien
    {
        QPointer<QWidget> controle;
        Genre genre;
        QString champ;
        bool enAttente = false;
        QPointer<DataSet> source; // lookup lists
        QString cleSource;
        QString afficheSource;
        Verification verification;
    };

    Lien* Trouver(QWidget* controle);
    void Ajouter(QWidget* controle, Genre genre, const QString& champ);
    void AfficherLien(Lien& lien);
    void RemplirListeLookup(Lien& lien);
    bool CommencerModification(QWidget* controle);
    void Ecrire(Lien& lien);
    void EcrireEnSortie(QWidget* controle);
    void SignalerRefus(QWidget* controle, const QString& raison);
    void ChampModifie(ChampDonnees* champ);
    bool eventFilter(QObject* objet, QEvent* evenement) override;

    DataSet& m_dataset;
    QPointer<DataSet> m_vivant; // null once the dataset is gone: the edits are then left alone
    QList<Lien> m_liens;
    int m_ecouteur = 0;
    bool m_affichage = false; // programmatic changes are not user input
    QWidget* m_enEcriture = nullptr;
    QWidget* m_protege = nullptr; // the control whose change is putting the dataset in edit
    QPointer<QWidget> m_refuse;
    QPointer<QWidget> m_refusEnAttente; // told once the focus change that left it is over
    QPointer<QWidget> m_refusDit;       // refused by Valider, whose caller tells it: not again until changed
    SignalementRefus m_signalement;
    bool m_signalementEnCours = false;
};
