CREATE TEMP TABLE prob_ref (IdEmail INTEGER PRIMARY KEY, Email TEXT, Doublon INT DEFAULT 0, Invalide INT DEFAULT 0, RedList INT DEFAULT 0, HardBounce INT DEFAULT 0);
CREATE INDEX prob_ref_email ON prob_ref (Email, IdEmail);
INSERT INTO prob_ref (IdEmail, Email, RedList)
SELECT d."Indice Auto", d.Email, 1 FROM ListeRouge l JOIN Destinataires1 d ON d.Email = l.Email WHERE l.IdDossier IN (0, 4)
ON CONFLICT (IdEmail) DO UPDATE SET RedList = 1;
INSERT INTO prob_ref (IdEmail, Email, RedList)
SELECT d."Indice Auto", d.Email, 1 FROM Destinataires1 d WHERE d.Domaine IN (SELECT Domain FROM ExcludedDomains)
ON CONFLICT (IdEmail) DO UPDATE SET RedList = 1;
INSERT INTO prob_ref (IdEmail, Email, HardBounce)
SELECT d."Indice Auto", d.Email, 1 FROM HardBounces h JOIN Destinataires1 d ON d.Email = h.Email WHERE 1
ON CONFLICT (IdEmail) DO UPDATE SET HardBounce = 1;
INSERT INTO prob_ref (IdEmail, Email, Doublon)
SELECT IdEmail, Email, 1 FROM (SELECT d."Indice Auto" AS IdEmail, d.Email, row_number() OVER (PARTITION BY d.Email ORDER BY d."Indice Auto") AS n FROM Destinataires1 d) x
WHERE n > 1 ON CONFLICT (IdEmail) DO UPDATE SET Doublon = 1;
INSERT INTO prob_ref (IdEmail, Email, Invalide)
SELECT d."Indice Auto", d.Email, 1 FROM Destinataires1 d WHERE instr(d.Email, '@') < 2 ON CONFLICT (IdEmail) DO UPDATE SET Invalide = 1;
SELECT count(*) FROM prob_ref;
