CREATE TABLE IF NOT EXISTS prob_ref (IdEmail INT PRIMARY KEY, Email VARCHAR(255), Doublon TINYINT DEFAULT 0, Invalide TINYINT DEFAULT 0, RedList TINYINT DEFAULT 0, HardBounce TINYINT DEFAULT 0, KEY prob_ref_email (Email, IdEmail));
DELETE FROM prob_ref;
INSERT INTO prob_ref (IdEmail, Email, RedList)
SELECT d.`Indice Auto`, d.Email, 1 FROM ListeRouge l JOIN Destinataires1 d ON d.Email = l.Email WHERE l.IdDossier IN (0, 4)
ON DUPLICATE KEY UPDATE RedList = 1;
INSERT INTO prob_ref (IdEmail, Email, RedList)
SELECT d.`Indice Auto`, d.Email, 1 FROM Destinataires1 d WHERE d.Domaine IN (SELECT Domain FROM ExcludedDomains)
ON DUPLICATE KEY UPDATE RedList = 1;
INSERT INTO prob_ref (IdEmail, Email, HardBounce)
SELECT d.`Indice Auto`, d.Email, 1 FROM HardBounces h JOIN Destinataires1 d ON d.Email = h.Email
ON DUPLICATE KEY UPDATE HardBounce = 1;
INSERT INTO prob_ref (IdEmail, Email, Doublon)
SELECT IdEmail, Email, 1 FROM (SELECT d.`Indice Auto` AS IdEmail, d.Email, row_number() OVER (PARTITION BY d.Email ORDER BY d.`Indice Auto`) AS n FROM Destinataires1 d) x
WHERE n > 1 ON DUPLICATE KEY UPDATE Doublon = 1;
INSERT INTO prob_ref (IdEmail, Email, Invalide)
SELECT d.`Indice Auto`, d.Email, 1 FROM Destinataires1 d WHERE instr(d.Email, '@') < 2 ON DUPLICATE KEY UPDATE Invalide = 1;
SELECT count(*) FROM prob_ref;
