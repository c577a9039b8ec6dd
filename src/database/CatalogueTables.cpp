/*
 * Describes the fixed database tables as plain data and serves them to the rest of the program.
 * One constructor fills a list in which a table's keys and indexes sit beside its columns, using
 * small helpers that turn Latin-1 literals into ChampTable and DescTableSQL values. Lookups by
 * name then scan that list. One shared instance sits behind a mutex: the start-up step or the
 * first call to catalogueTables() builds it, whichever comes first, and DetruireCatalogueTables
 * releases it. References and pointers obtained from it must not be used after that release.
 */
#include "database/CatalogueTables.h"

#include "core/InitialisationApplication.h"

#include <QMutex>

#include <memory>

namespace {
// Short spellings keep each table's declaration readable as one block.
ChampTable texte(const char* nom, int taille, bool obligatoire = false)
{
    // The 0 is the number of decimals, and the flag becomes the int that
    // ConstruireDefinitionColonne tests for NOT NULL. On MySQL, texte("Dossier", 50, true) ends up
    // as the type VARCHAR(50) with NOT NULL.
    return ChampTable(QString::fromLatin1(nom), ChampTable::Texte, taille, 0, obligatoire ? 1 : 0);
}
ChampTable entier(const char* nom, bool obligatoire = false)
{
    // The size is 0 because an integer's DDL ignores it: ConstruireDefinitionColonne writes no
    // size for integers, except the fixed (10,0) on dBase.
    return ChampTable(QString::fromLatin1(nom), ChampTable::Entier, 0, 0, obligatoire ? 1 : 0);
}
ChampTable petitEntier(const char* nom)
{
    // There is no required flag here, so these columns accept null; on server kinds and SQLite
    // they get DEFAULT 0 when the default clause is asked for.
    return ChampTable(QString::fromLatin1(nom), ChampTable::PetitEntier);
}
ChampTable reel(const char* nom, int taille = 0, int decimales = 0)
{
    // The ChampTable constructor resets size and decimals to 0 for a real. "Taille Message",
    // declared with 10 and 2, is therefore stored as 0 and 0, and its DDL is a bare DOUBLE on
    // MySQL or FLOAT elsewhere.
    return ChampTable(QString::fromLatin1(nom), ChampTable::Reel, taille, decimales);
}
ChampTable dateHeure(const char* nom)
{
    // ObtenirNomType turns this column into a text of 22 characters on dBase by changing the
    // object. It is not const, so DDL for a catalogue column has to be written from a copy, and
    // the shared entry keeps its declared type.
    return ChampTable(QString::fromLatin1(nom), ChampTable::DateHeure);
}
ChampTable booleen(const char* nom)
{
    return ChampTable(QString::fromLatin1(nom), ChampTable::Booleen);
}
ChampTable autoIncrement(const char* nom)
{
    // On SQLite the type text of such a column already contains PRIMARY KEY, so code that also
    // writes the table's key from its description must take that into account.
    return ChampTable(QString::fromLatin1(nom), ChampTable::AutoIncrement);
}
ChampTable memo(const char* nom)
{
    // For text without a declared length, such as "Lien"; longueurTexte answers 0 for these
    // columns.
    return ChampTable(QString::fromLatin1(nom), ChampTable::Memo);
}

// The arguments are positional, so giving an index without a unique constraint needs an explicit
// "" before it, as "ListeRouge" does. A list of columns is separated by commas alone, because the
// names themselves contain spaces: "Indice Message,No Objet" is two columns, not four.
DescTableSQL desc(const char* nom, const char* cle = "", const char* unique = "", const char* index1 = "",
                  const char* index2 = "")
{
    return DescTableSQL(QString::fromLatin1(nom), QString::fromLatin1(cle), QString::fromLatin1(unique),
                        QString::fromLatin1(index1), QString::fromLatin1(index2));
}

// Guards the pointer below while it is tested, set or reset. It does not cover later reads through
// the returned reference, which need no lock as long as the catalogue is only read.
QMutex mutexCatalogue;
// Null before the first build and again after the destruction. A call to catalogueTables() after
// the destruction would therefore build a new catalogue.
std::unique_ptr<CatalogueTables> catalogue;
} // namespace

// Nothing else in the class changes the list once it is filled, so the addresses that table()
// hands out stay valid for the life of the instance.
CatalogueTables::CatalogueTables()
{
    // An entry is a description followed by its columns. Names in the key and index lists must
    // match the column names below them, since they are plain text that nothing here checks.
    // "Det_Suivis" shows the full form: no key, no unique constraint, a first index on three
    // columns (Indice Email, Indice Suivi, Read) and a second on Indice Suivi alone. Text sizes
    // are also what longueurTexte returns, so a size changed here changes the limit its callers
    // see.
    m_tables = {
        {desc("Dossiers", "Indice Dossier"),
         {entier("Indice Dossier", true), texte("Dossier", 50, true), petitEntier("Verrou"),
          booleen("Deleted")}},

        {desc("Compteurs", "Indice Auto"),
         {autoIncrement("Indice Auto"), entier("Indice Dossier"), entier("Indice Message"),
          entier("Indice Destinataire"), entier("Indice Import"), entier("Indice Suivi"),
          entier("Indice Structure Table"), entier("Indice Objet"), entier("Indice Liste Rouge"),
          entier("Indice Filtre Dest"), entier("Indice Suivi Lien"), entier("IndicePoste"),
          petitEntier("Verrou")}},

        {desc("Parametres", "Poste"),
         {entier("IndicePoste"),
          texte("Poste", 255, true),
          entier("IdNumber"),
          texte("Editeur Html", 100),
          texte("Smtp", 50),
          entier("PortSmtp"),
          texte("Utilisateur Smtp", 50),
          texte("Pass Smtp", 50),
          texte("Utilisateur Email CVL", 50),
          entier("TypeCompteTracking"),
          texte("Pop", 50),
          entier("PortPop"),
          texte("Pass Email CVL", 50),
          texte("Email CVL", 50),
          entier("Periode Pop Email"),
          texte("Texte Desabonnement Msg Texte", 250),
          dateHeure("Last Database Compress"),
          texte("Sender", 50),
          texte("Reply Email", 50),
          entier("Nb Email By Session"),
          entier("Wait Session"),
          booleen("ForwardMsgNonTraite"),
          texte("DefaultMessagesPath", 255),
          petitEntier("Verrou"),
          texte("URLFtp", 255),
          entier("PortFtp"),
          texte("UserFtp", 150),
          texte("PasswordFtp", 150),
          texte("URLWeb", 255),
          texte("URLWebRemove", 255),
          texte("HostProxyHttp", 255),
          entier("PortProxyHttp"),
          entier("LastIdMsgOpen"),
          entier("AppliPosX"),
          entier("AppliPosY"),
          entier("AppliHeight"),
          entier("AppliWidth"),
          booleen("AppliMaximized")}},

        {desc(NomTableParamsGenerauxAppli, "Indice"),
         {entier("Indice", true), entier("CompteurSelectDsMsg"), entier("CompteurStartEmailing"),
          texte("URLTrackingServer", 255), booleen("DefaultURLTrackingServer"), texte("VerrouListeRouge", 50),
          texte("VerrouTachePopEmail", 50), texte("VerrouDomExcl", 50), texte("UrlASPServer", 255),
          texte("FTPPath", 250)}},

        {desc("Messages", "Indice Message"),
         {entier("Indice Message", true),
          entier("IdMsgClient"),
          entier("Indice Dossier"),
          texte("Message", 100),
          texte("Encodage", 100),
          texte("Titre", 255),
          texte("Chemin Msg HTML", 255),
          texte("Chemin Msg TXT", 255),
          dateHeure("Date Creation"),
          booleen("Msg HTML"),
          booleen("Msg TXT"),
          booleen("TrackingLiens"),
          booleen("ReadTracking"),
          texte("Sender", 50),
          texte("SenderEmail", 255),
          texte("Txt Desabonnement Msg Texte", 250),
          texte("Txt Balise Desabonnement HTML", 250),
          texte("TxtVisuMailWeb", 255),
          texte("Reply Email", 255),
          petitEntier("Verrou"),
          booleen("Deleted"),
          entier("CompteurOpen"),
          texte("VerrouEditMsg", 255),
          texte("VerrouSendMsg", 255),
          texte("VerrouEditDest", 255),
          texte("URLFtp", 255),
          entier("PortFtp"),
          texte("UserFtp", 150),
          texte("PasswordFtp", 150),
          texte("URLWeb", 255),
          texte("URLWebRemove", 255),
          entier("LastFileAgeMsgHTML"),
          texte("DataEncodage", 15),
          booleen("ObjectsOnline")}},

        {desc("Ent_Structs_Tables", "Indice Structure Table"),
         {entier("Indice Structure Table", true), texte("Nom Table", 50), petitEntier("Verrou")}},

        {desc("Det_Structs_Tables", "Indice Structure Table,Nom Champ"),
         {entier("Indice Structure Table", true), texte("Nom Champ", 50), entier("Taille"), entier("Type"),
          booleen("Obligatoire"), petitEntier("Verrou")}},

        {desc("ListeRouge", "IdDossier,Email", "", "Email"),
         {entier("Indice"), texte("Email", 255, true), dateHeure("Date"), entier("IdDossier"), entier("Type"),
          entier("Indice Suivi"), entier("Indice Message"), entier("Indice Email"), entier("Indice Import"),
          entier("Status"), petitEntier("Verrou")}},

        {desc("ExcludedDomains", "Indice Message,Domain", "", "Domain"),
         {entier("Indice Message"), texte("Domain", 200, true), entier("Indice Import"), dateHeure("Date")}},

        {desc("Ent_Suivis", "Indice Suivi"),
         {entier("Indice Suivi", true),
          entier("IdSuiviASP"),
          entier("IdCampagneClient"),
          entier("Indice Dossier"),
          entier("Indice Message"),
          entier("Indice Liste Rouge"),
          dateHeure("Date Heure"),
          entier("Nb Destinataires"),
          entier("ToSent"),
          entier("Nb Sent"),
          entier("Nb Err"),
          entier("Nb Email Invalid"),
          entier("Nb Desabonnement"),
          entier("Nb Read"),
          entier("NbLiensClic"),
          entier("Status"),
          entier("Code Erreur"),
          texte("Dernier Email Envoye", 255),
          entier("Indice Email Envoye"),
          reel("Taille Message", 10, 2),
          entier("Nb Email Liste Rouge"),
          entier("ExcludedEmails"),
          petitEntier("Verrou"),
          texte("Poste", 50, true),
          booleen("Schedule"),
          booleen("SendViaASP"),
          booleen("TrackingLiens"),
          texte("URLTrackingServer", 255),
          texte("URLASPServer", 255),
          booleen("ReadTracking"),
          booleen("Test"),
          entier("TailleFichiersHtmlTXT")}},

        {desc("Det_Suivis", "", "", "Indice Email,Indice Suivi,Read", "Indice Suivi"),
         {entier("Indice Suivi"), texte("Email", 255), entier("Indice Email"), entier("Status"),
          booleen("Read"), booleen("Remove"), dateHeure("Date"), entier("NbClic"), dateHeure("ReadDate"),
          dateHeure("RemoveDate"), dateHeure("UpdateDate"), entier("Computer"), entier("Language"),
          entier("OS"), entier("RenderingEngine"), entier("ClientSoftware"), petitEntier("Verrou")}},

        {desc("EntLiensMessages", "IdMessage,IdLien"),
         {entier("IdMessage"), entier("IdLien"), memo("Lien"), booleen("ToDelete")}},

        {desc("EntSuivisLiens"),
         {entier("Indice Suivi Lien"), entier("Indice Suivi"), memo("Lien"), texte("LienTronque", 200),
          entier("NbClic")}},

        {desc("DetSuivisLiens", "Indice Suivi Lien,Indice Suivi,Indice Email", "",
              "Indice Suivi Lien,Indice Email"),
         {entier("Indice Suivi Lien"), entier("Indice Suivi"), entier("Indice Email"), texte("Email", 255),
          dateHeure("DateHeure")}},

        {desc("Attachments", "Indice Message,Attachment"),
         {entier("Indice Message"), texte("Attachment", 255), petitEntier("Verrou")}},

        // The problem grid reads its pages in its order (address, then key) from this index, a page
        // at a time (LIMIT on the join).
        {desc("DestinatairesProb", "IndicePoste,IdEmail", "", "IndicePoste,Email,IdEmail"),
         {entier("IndicePoste"), entier("IdEmail"), texte("Email", 255), booleen("Doublon"),
          booleen("Incomplet"), booleen("Invalide"), booleen("RedList"), booleen("HardBounce")}},

        {desc("HardBounces", "Email", "", "Date"),
         {texte("Email", 255), dateHeure("Date"), dateHeure("UsedDate"), entier("Indice Import"),
          entier("IdCampagne"), entier("Status")}},

        {desc("SoftBounces", "Email", "UpdateDate"),
         {texte("Email", 255), dateHeure("UpdateDate"), entier("NbError"), entier("IdCampagne"),
          entier("Status")}},

        {desc("Ent_Formats_Imports", "Indice Message,Indice Import"),
         {entier("Indice Message"), entier("Indice Import"), texte("Chemin Base Donnee", 255),
          texte("Nom Table", 100), booleen("Modele"), entier("TypeImport"), texte("Type De Base", 100),
          texte("Version", 100), texte("Serveur", 100), texte("Nom Utilisateur", 100),
          texte("Mot De Passe", 100), texte("Securite", 100), texte("Schema", 100), texte("Nom Modele", 100),
          dateHeure("DateModif"), petitEntier("Verrou")}},

        {desc("Det_Formats_Imports", "Indice Import,Nom Champ Destinataire"),
         {entier("Indice Import"), texte("Nom Champ Destinataire", 50), texte("Nom Champ Import", 50),
          entier("Taille"), entier("Type"), petitEntier("Verrou")}},

        {desc("Filtres_Destinataires", "Indice Message,Champ,Operateur,Valeur"),
         {entier("Indice Message"), texte("Champ", 50), texte("Operateur", 15), texte("Valeur", 30),
          entier("TypeChamp"), petitEntier("Verrou"), entier("Indice")}},

        {desc("Filtres_Import", "Indice Import,Champ,Operateur,Valeur"),
         {entier("Indice Import"), texte("Champ", 50), texte("Operateur", 15), texte("Valeur", 30),
          entier("TypeChamp"), petitEntier("Verrou"), booleen("IsModele")}},

        {desc("ObjetsMessages", "Indice Message,No Objet"),
         {entier("Indice Message"), entier("No Objet"), texte("Objet", 255), texte("Type Objet", 255),
          booleen("Inclure"), booleen("A Supprimer"), booleen("Possible Inclure"), entier("LastFileAgeObjet"),
          petitEntier("Verrou")}},

        {desc("DmdInterProcess", "IdAuto"),
         {autoIncrement("IdAuto"), entier("IdNumber"), entier("Dmd"), entier("Param1"), entier("Param2"),
          entier("Destination"), texte("Infos", 255), dateHeure("Date")}},
    };
}

// A linear scan is enough for a list this short. The pointer refers to the element inside
// m_tables, so the caller does not own it and must not keep it beyond the catalogue.
const TableCatalogue* CatalogueTables::table(const QString& nomTable) const
{
    // The loop variable has to be a reference: with a copy, the address returned would be that of
    // a local that dies at once.
    for (const TableCatalogue& t : m_tables) {
        if (t.description.nomTable.compare(nomTable, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// Goes through table(), so neither the table name nor the column name depends on case: "messages"
// with "titre" gives 255.
int CatalogueTables::longueurTexte(const QString& nomTable, const QString& colonne) const
{
    // The first column with the name decides. If it is not a text column the answer is 0, as for
    // "Lien" of "EntLiensMessages", which is a memo.
    if (const TableCatalogue* t = table(nomTable))
        for (const ChampTable& champ : t->champs)
            if (champ.nom.compare(colonne, Qt::CaseInsensitive) == 0)
                return champ.codeType == ChampTable::Texte ? champ.taille : 0;
    // An unknown table and an unknown column both end here. A caller must read 0 as "no declared
    // length", not as a text limited to zero characters.
    return 0;
}

bool EnregistrerCatalogueTables(InitialisationApplication& initialisation)
{
    // Hands over the two functions without running them. The build is harmless if
    // catalogueTables() was called earlier, because it keeps an existing catalogue.
    return initialisation.Enregistrer(QStringLiteral("CatalogueTables"), PrioriteCatalogueTables,
                                      InitialiserCatalogueTables, DetruireCatalogueTables);
}

void InitialiserCatalogueTables()
{
    // The lock is held during the whole construction, so two threads making the first call at once
    // get a single catalogue: the second waits, then finds the pointer set.
    QMutexLocker verrou(&mutexCatalogue);
    // Without this test a second call would replace the catalogue and leave dangling the
    // references already handed out.
    if (!catalogue)
        catalogue = std::make_unique<CatalogueTables>();
}

void DetruireCatalogueTables()
{
    // Waits for a build under way on another thread. Resetting a catalogue that was never built
    // does nothing, so the call can be repeated.
    QMutexLocker verrou(&mutexCatalogue);
    catalogue.reset();
}

const CatalogueTables& catalogueTables()
{
    // Takes the lock at every call, even once the catalogue exists; code that loops over tables
    // does better to keep the reference.
    InitialiserCatalogueTables();
    // The lock is already released here, so the destruction must run only once no other thread
    // still calls this function or uses its result.
    return *catalogue;
}
