/*
 * Binds widgets to fields of the current row of one dataset and carries values both ways. Towards
 * the screen, the dataset's signals lead to AfficherLien, for the whole list of links or for those
 * of one changed field. Towards the data, a user's change goes through CommencerModification,
 * which puts the row in edit and marks the link enAttente; Ecrire then hands the value to the
 * field when the widget is left, or when the dataset calls Valider. m_affichage tells a display
 * from typing, while m_protege and m_enEcriture keep a display off the widget being typed in or
 * written. A refused value stays pending, and its message is queued until the focus change is
 * over.
 */
#include "shell/LiaisonChamps.h"
#include "shell/ApplicationEmail.h"

#include "core/BoiteMessage.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/dataset/Abandon.h"
#include "database/dataset/DataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

LiaisonChamps::LiaisonChamps(DataSet& dataset, QObject* parent)
    : QObject(parent), m_dataset(dataset), m_vivant(&dataset)
{
    // Lets the dataset collect values still waiting in widgets the user has not left yet.
    m_ecouteur = m_dataset.AddUpdateListener([this] { Valider(); });
    connect(&m_dataset, &DataSet::scrolled, this, &LiaisonChamps::Afficher);
    connect(&m_dataset, &DataSet::rowsReset, this, &LiaisonChamps::Afficher);
    connect(&m_dataset, &DataSet::stateChanged, this, &LiaisonChamps::Afficher);
    connect(&m_dataset, &DataSet::fieldChanged, this, &LiaisonChamps::ChampModifie);
    // Once the dataset is gone there is nothing to unregister from: zero keeps the destructor from
    // calling into it.
    connect(&m_dataset, &QObject::destroyed, this, [this] { m_ecouteur = 0; });
}

LiaisonChamps::~LiaisonChamps()
{
    if (m_ecouteur)
        m_dataset.RemoveUpdateListener(m_ecouteur);
}

// The pointer leads into m_liens and holds only until a link is added or removed, so it is looked
// up again after anything that may run handlers. Null for a widget that is not bound.
LiaisonChamps::Lien* LiaisonChamps::Trouver(QWidget* controle)
{
    for (Lien& lien : m_liens)
        if (lien.controle == controle)
            return &lien;
    return nullptr;
}

void LiaisonChamps::Ajouter(QWidget* controle, Genre genre, const QString& champ)
{
    // Binding a widget again replaces its link: Trouver returns the first match and counts on
    // there being one per widget.
    Delier(controle);
    Lien lien;
    lien.controle = controle;
    lien.genre = genre;
    lien.champ = champ;
    m_liens.append(lien);
    // The guarded pointer may already be null when destroyed is emitted, hence the test for both.
    // The captured address is only compared, never followed.
    connect(controle, &QObject::destroyed, this, [this, controle] {
        m_liens.removeIf(
            [controle](const Lien& lien) { return lien.controle.isNull() || lien.controle == controle; });
    });
    // The focus-out seen by the filter is what writes a QPlainTextEdit, which has no signal for
    // the end of its editing.
    controle->installEventFilter(this);
    AfficherLien(m_liens.last());
}

void LiaisonChamps::Lier(QLineEdit* edition, const QString& champ)
{
    Ajouter(edition, Genre::Ligne, champ);
    // textEdited comes from typing only, not from the setText of a display. editingFinished also
    // comes on Return, so the value can be written without leaving the edit.
    ConnecterGarde(edition, &QLineEdit::textEdited, this,
                   [this, edition] { CommencerModification(edition); });
    ConnecterGarde(edition, &QLineEdit::editingFinished, this, [this, edition] { EcrireEnSortie(edition); });
}

// Has an effect only after Lier, and binding the edit again drops the check with the old link. An
// empty answer accepts the text; anything else is the reason of the refusal.
void LiaisonChamps::Verifier(QLineEdit* edition, Verification verification)
{
    if (Lien* lien = Trouver(edition))
        lien->verification = std::move(verification);
}

void LiaisonChamps::DefinirSignalementRefus(SignalementRefus signalement)
{
    m_signalement = std::move(signalement);
}

void LiaisonChamps::Lier(QCheckBox* caseACocher, const QString& champ)
{
    Ajouter(caseACocher, Genre::Case, champ);
    // A click is a complete change, so it is written at once instead of waiting for the focus to
    // leave. When the edit is refused, CommencerModification has already put the old state back.
    ConnecterGarde(caseACocher, &QCheckBox::clicked, this, [this, caseACocher] {
        if (!CommencerModification(caseACocher))
            return;
        EcrireEnSortie(caseACocher);
    });
}

void LiaisonChamps::Lier(QComboBox* liste, const QString& champ)
{
    Ajouter(liste, Genre::Liste, champ);
    // Typed text waits for the end of the editing, whereas an item picked from the list is written
    // at once.
    if (liste->isEditable()) {
        ConnecterGarde(liste->lineEdit(), &QLineEdit::textEdited, this,
                       [this, liste] { CommencerModification(liste); });
        ConnecterGarde(liste->lineEdit(), &QLineEdit::editingFinished, this,
                       [this, liste] { EcrireEnSortie(liste); });
    }
    ConnecterGarde(liste, &QComboBox::activated, this, [this, liste] {
        if (!CommencerModification(liste))
            return;
        EcrireEnSortie(liste);
    });
}

void LiaisonChamps::LierListeLookup(QComboBox* liste, const QString& champ, DataSet& source,
                                    const QString& champCleSource, const QString& champAffiche)
{
    // Ajouter shows the link while its source is still unset, so the value is shown again below,
    // once the list is filled.
    Ajouter(liste, Genre::Lookup, champ);
    Lien* lien = Trouver(liste);
    lien->source = &source;
    lien->cleSource = champCleSource;
    lien->afficheSource = champAffiche;
    RemplirListeLookup(*lien);
    AfficherLien(*lien);
    // Finds the link by its widget each time, since a Lien pointer kept here would not survive a
    // change of m_liens.
    auto rafraichir = [this, liste] {
        if (Lien* l = Trouver(liste)) {
            RemplirListeLookup(*l);
            AfficherLien(*l);
        }
    };
    connect(&source, &DataSet::rowsReset, liste, rafraichir);
    connect(&source, &DataSet::rowChanged, liste, rafraichir);
    ConnecterGarde(liste, &QComboBox::activated, this, [this, liste] {
        if (!CommencerModification(liste))
            return;
        EcrireEnSortie(liste);
    });
}

// Each source row gives one item: the displayed text, with the key as item data. A row with key 7
// and text "Paris" becomes the item "Paris" carrying 7, which a field value of 7 selects in
// AfficherLien. Refilling loses the selection, so callers show the link afterwards. An inactive
// source leaves the list empty.
void LiaisonChamps::RemplirListeLookup(Lien& lien)
{
    auto* liste = static_cast<QComboBox*>(lien.controle.data());
    const bool ancien = m_affichage;
    // Saved and put back rather than set to false, because a fill or a display can run inside
    // another one.
    m_affichage = true;
    liste->clear();
    if (lien.source && lien.source->Active()) {
        try {
            ChampDonnees& cle = lien.source->FieldByName(lien.cleSource);
            ChampDonnees& affiche = lien.source->FieldByName(lien.afficheSource);
            for (int i = 0; i < lien.source->RowCount(); ++i)
                lien.source->WithRow(i, [&] { liste->addItem(affiche.DisplayText(), cle.Value()); });
        } catch (const std::exception& erreur) {
            boiteMessage().erreur(QString::fromUtf8(erreur.what()));
        }
    }
    m_affichage = ancien;
}

void LiaisonChamps::Lier(QPlainTextEdit* texte, const QString& champ)
{
    Ajouter(texte, Genre::Texte, champ);
    // textChanged also fires for the setPlainText of a display, which m_affichage filters out.
    // Nothing is written here: the text waits for the focus-out or for Valider.
    ConnecterGarde(texte, &QPlainTextEdit::textChanged, this, [this, texte] {
        if (!m_affichage)
            CommencerModification(texte);
    });
}

// A value still pending is dropped with its link, not written.
void LiaisonChamps::Delier(QWidget* controle)
{
    if (Lien* lien = Trouver(controle)) {
        if (lien->controle)
            lien->controle->removeEventFilter(this);
        disconnect(controle, nullptr, this, nullptr);
        m_liens.removeIf([controle](const Lien& l) { return l.controle == controle; });
    }
}

void LiaisonChamps::Afficher()
{
    if (!m_vivant)
        return;
    for (Lien& lien : m_liens)
        AfficherLien(lien);
}

void LiaisonChamps::AfficherLien(Lien& lien)
{
    if (!lien.controle || lien.controle == m_protege || !m_vivant)
        return;
    // The row's value replaces what was typed, so nothing is left to write.
    lien.enAttente = false;
    const bool ancien = m_affichage;
    m_affichage = true;
    ChampDonnees* champ = m_dataset.Active() ? m_dataset.FindField(lien.champ) : nullptr;
    QString texte;
    bool coche = false;
    try {
        if (champ) {
            // A row being edited shows the field's entry text, any other row its display text.
            const bool edition = m_dataset.CurrentState() == DataSet::State::Edit ||
                                 m_dataset.CurrentState() == DataSet::State::Insert;
            texte = edition ? champ->Text() : champ->DisplayText();
            coche = champ->AsBoolean();
        }
    } catch (const std::exception&) {
        texte.clear(); // a value that does not read shows empty rather than stopping the screen
    }
    const bool modifiable = champ && !champ->ReadOnly && !m_dataset.ReadOnly();
    // Without a field (dataset closed or name unknown) the widget is disabled; a read-only field
    // leaves it enabled, and the two text edits merely refuse typing.
    lien.controle->setEnabled(champ != nullptr);
    switch (lien.genre) {
    case Genre::Ligne: {
        auto* edition = static_cast<QLineEdit*>(lien.controle.data());
        // A value shown back as it stands (just written) keeps the edit's text marked as typed;
        // a length set again would clear that mark too.
        if (edition->text() != texte)
            edition->setText(texte);
        edition->setReadOnly(!modifiable);
        if (champ && champ->Size > 0 && edition->maxLength() != champ->Size)
            edition->setMaxLength(champ->Size);
        break;
    }
    case Genre::Case:
        static_cast<QCheckBox*>(lien.controle.data())->setChecked(coche);
        break;
    case Genre::Liste: {
        auto* liste = static_cast<QComboBox*>(lien.controle.data());
        // In a fixed list, a text that is not among the items gives index -1, hence no selection.
        if (liste->isEditable())
            liste->setEditText(texte);
        else
            liste->setCurrentIndex(liste->findText(texte));
        break;
    }
    case Genre::Texte: {
        auto* edition = static_cast<QPlainTextEdit*>(lien.controle.data());
        edition->setPlainText(texte);
        edition->setReadOnly(!modifiable);
        break;
    }
    case Genre::Lookup: {
        auto* liste = static_cast<QComboBox*>(lien.controle.data());
        // Keys are compared as text, so a number 7 matches an item whose data is "7". The first
        // match wins; a null value or an unknown key selects nothing.
        const QVariant valeur = champ ? champ->Value() : QVariant();
        int indice = -1;
        for (int i = 0; i < liste->count() && indice < 0 && !valeur.isNull(); ++i)
            if (liste->itemData(i).toString() == valeur.toString())
                indice = i;
        liste->setCurrentIndex(indice);
        break;
    }
    }
    m_affichage = ancien;
}

// The user's first change of a row puts the dataset in edit; a refusal puts the value back.
bool LiaisonChamps::CommencerModification(QWidget* controle)
{
    Lien* lien = Trouver(controle);
    // A true result means that the row is in edit or insert and that the link is marked as
    // pending.
    if (!lien || m_affichage || !m_vivant)
        return false;
    // Changed, its text is judged again when the edit is left.
    if (controle == m_refusDit)
        m_refusDit = nullptr;
    if (!m_dataset.Active())
        return false;
    // Showing the entry texts of the edit must not drop what the user has just typed.
    QWidget* protegeAvant = m_protege;
    m_protege = controle;
    try {
        if (m_dataset.CurrentState() == DataSet::State::Browse)
            m_dataset.Edit();
    } catch (const Abandon& abandon) {
        // Lifted before Afficher, which would otherwise skip this very widget and leave the
        // refused text in it.
        m_protege = protegeAvant;
        ApplicationEmail::SignalerAbandon(abandon);
        Afficher();
        return false;
    } catch (const std::exception& erreur) {
        m_protege = protegeAvant;
        Afficher();
        boiteMessage().erreur(QString::fromUtf8(erreur.what()));
        return false;
    }
    m_protege = protegeAvant;
    if (m_dataset.CurrentState() != DataSet::State::Edit &&
        m_dataset.CurrentState() != DataSet::State::Insert) {
        Afficher(); // the handler cancelled the edit it was given
        return false;
    }
    // Handlers run by Edit() may have bound or unbound widgets, so the earlier pointer is not
    // reused.
    lien = Trouver(controle);
    if (lien)
        lien->enAttente = true;
    return lien != nullptr;
}

// Hands a pending value to its field and does nothing for the others. On a refusal it throws and
// the link stays pending, so the same text can be tried again.
void LiaisonChamps::Ecrire(Lien& lien)
{
    if (!lien.enAttente || !lien.controle)
        return;
    ChampDonnees& champ = m_dataset.FieldByName(lien.champ);
    QWidget* precedent = m_enEcriture;
    // The field's change comes back through ChampModifie, which must not redraw the widget being
    // read; another widget on the same field does follow.
    m_enEcriture = lien.controle;
    try {
        switch (lien.genre) {
        case Genre::Ligne: {
            const QString texte = static_cast<QLineEdit*>(lien.controle.data())->text();
            if (lien.verification)
                if (const QString raison = lien.verification(texte); !raison.isEmpty())
                    throw ErreurBaseDeDonnees(raison);
            champ.SetText(texte);
            break;
        }
        case Genre::Case: {
            const bool coche = static_cast<QCheckBox*>(lien.controle.data())->isChecked();
            if (champ.Type() == QMetaType::Bool)
                champ.SetAsBoolean(coche);
            else
                champ.SetText(coche ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        }
        case Genre::Liste:
            champ.SetText(static_cast<QComboBox*>(lien.controle.data())->currentText());
            break;
        case Genre::Texte:
            champ.SetText(static_cast<QPlainTextEdit*>(lien.controle.data())->toPlainText());
            break;
        case Genre::Lookup:
            champ.SetValue(static_cast<QComboBox*>(lien.controle.data())->currentData());
            break;
        }
    } catch (const Abandon&) {
        m_enEcriture = precedent;
        throw;
    } catch (...) {
        m_enEcriture = precedent;
        // Tells Valider which widget was refused. An Abandon does not set it.
        m_refuse = lien.controle;
        throw;
    }
    m_enEcriture = precedent;
    lien.enAttente = false;
}

// Stops at the first refusal: links already written keep their new field values, later ones stay
// pending.
void LiaisonChamps::Valider()
{
    if (!m_vivant)
        return;
    // Whoever validates tells what is refused: a refusal still to be told by its edit is dropped.
    m_refuse = nullptr;
    m_refusEnAttente = nullptr;
    m_refusDit = nullptr;
    try {
        for (int i = 0; i < m_liens.size(); ++i)
            Ecrire(m_liens[i]);
    } catch (...) {
        // Its box takes the focus from the edit: that leaving must not tell the same refusal again.
        m_refusDit = m_refuse;
        throw;
    }
}

// Leaving a line edit can lead here twice, by editingFinished and by focus-out; after a successful
// write the second call finds nothing pending.
void LiaisonChamps::EcrireEnSortie(QWidget* controle)
{
    Lien* lien = Trouver(controle);
    if (!lien || !lien->enAttente || !m_vivant || controle == m_refusDit)
        return;
    // The edit ended without this value: the row's own value is shown again.
    if (m_dataset.CurrentState() != DataSet::State::Edit &&
        m_dataset.CurrentState() != DataSet::State::Insert) {
        AfficherLien(*lien);
        return;
    }
    try {
        Ecrire(*lien);
    } catch (const Abandon& abandon) {
        ApplicationEmail::SignalerAbandon(abandon);
        AfficherLien(*lien);
    } catch (const ErreurBaseDeDonnees& erreur) {
        SignalerRefus(controle, erreur.Message());
    } catch (const std::exception& erreur) {
        SignalerRefus(controle, QString::fromUtf8(erreur.what()));
    }
}

// Told once the focus change that left the edit is over: the focus-out and the end of the edit
// both hand its text over, and a box shown in between would take the focus again.
void LiaisonChamps::SignalerRefus(QWidget* controle, const QString& raison)
{
    // One refusal at a time. One that is passed over here loses nothing, since its link stays
    // pending and is judged again at the next exit.
    if (m_refusEnAttente || m_signalementEnCours)
        return;
    m_refusEnAttente = controle;
    QMetaObject::invokeMethod(
        this,
        [this, raison, garde = QPointer<QWidget>(controle)] {
            // Valider clears m_refusEnAttente, which cancels this message; so does the end of the
            // widget.
            if (!garde || m_refusEnAttente != garde)
                return;
            m_refusEnAttente = nullptr;
            const Lien* lien = Trouver(garde);
            // Written or shown afresh in the meantime, the value has no refusal left to tell.
            if (!lien || !lien->enAttente)
                return;
            // The box takes the window's activation, whose focus-out would refuse the text again.
            const QScopedValueRollback<bool> enCours(m_signalementEnCours, true);
            if (m_signalement) {
                m_signalement(garde, raison);
            } else {
                // The text stays for the user to correct.
                garde->setFocus();
                if (auto* edition = qobject_cast<QLineEdit*>(garde.data()))
                    edition->selectAll();
                boiteMessage().erreur(raison);
            }
        },
        Qt::QueuedConnection);
}

// A pending widget is skipped, so a handler that changes the field does not wipe what the user
// typed. Names match without regard to case.
void LiaisonChamps::ChampModifie(ChampDonnees* champ)
{
    for (Lien& lien : m_liens)
        if (lien.controle && lien.controle != m_enEcriture && !lien.enAttente &&
            lien.champ.compare(champ->Name(), Qt::CaseInsensitive) == 0)
            AfficherLien(lien);
}

bool LiaisonChamps::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::FocusOut)
        if (auto* controle = qobject_cast<QWidget*>(objet); controle && Trouver(controle))
            EcrireEnSortie(controle);
    // The event is passed on, so the widget still handles its own loss of focus.
    return QObject::eventFilter(objet, evenement);
}
