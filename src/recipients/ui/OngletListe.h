#pragma once

#include "recipients/ui/DescripteurListe.h"

#include <QList>
#include <QWidget>

#include <functional>

class AnnulationImport;
class DataSet;
class EmplacementImage;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableView;

// One exclusion-list tab of the recipient page (a remove list, the excluded domains, the hard
// bounces): title, grid, navigation, action buttons and search, every action following the rules
// of its descriptor. The page binds the grid to its rows and gives the import and export screens.
class OngletListe : public QWidget
{
    Q_OBJECT

public:
    struct Echanges
    {
        std::function<void(int mode)> importer;
        std::function<void(int genre)> exporter;
    };
    struct Bouton
    {
        EmplacementImage* emplacement;
        QString image;
    };

    OngletListe(DescripteurListe descripteur, Echanges echanges, QWidget* parent = nullptr);

    const DescripteurListe& Descripteur() const { return m_descripteur; }
    QTableView* Grille() const { return m_grille; }
    QLabel* Titre() const { return m_titre; }
    QLineEdit* Recherche() const { return m_recherche; }
    // The image placeholders, for the frame to build their image buttons.
    const QList<Bouton>& Boutons() const { return m_boutons; }

    void AppliquerTextes();
    // What the button of the action does.
    void Executer(DescripteurListe::Action action);

    // First (-2), previous (-1), next (1) or last (2) row.
    static void Naviguer(DataSet& dataset, int sens);
    // Asks the question, then deletes the rows of the table's last import under the condition.
    static void AnnulerDernierImport(const QString& table, const QString& condition, DataSet* dataset,
                                     const QString& question);
    // Deletes the rows of the import the undo names under the progress dialog with Cancel (one
    // transaction: all or, cancelled, none), refreshes the dataset and tells the user which; a lost
    // server leaves the undo's outcome unknown, for the next undo to find out.
    static void SupprimerImport(const QString& table, const AnnulationImport& annulation, DataSet* dataset);
    // The dataset read again after long work on its rows (a deletion, an update of 10^6 rows), the
    // cursor's row found by its grid's loader (DataSet::RefreshDeferred).
    static void RafraichirEnFond(DataSet* dataset);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    DataSet& Liste() const;
    QString Condition() const;
    EmplacementImage* CreerBouton(QHBoxLayout* rangee, const QString& nom, const QString& image,
                                  std::function<void()> action);
    void CreerRecherche(QHBoxLayout* rangee);
    void TrierSurClicTitre();
    bool Verrouiller() const;
    void Deverrouiller() const;
    bool RefuseEnEnvoi(const QString& refus) const;

    void Rafraichir();
    void SupprimerCourant();
    void SupprimerTout();
    void Importer();
    void AnnulerImport();
    void Exporter();
    void Localiser();
    void Trier(const QString& champ);

    DescripteurListe m_descripteur;
    Echanges m_echanges;
    QLabel* m_titre = nullptr;
    QTableView* m_grille = nullptr;
    QLineEdit* m_recherche = nullptr;
    QList<Bouton> m_boutons;
};
