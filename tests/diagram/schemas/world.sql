-- Countries, cities and languages in the shape of the world sample: CountryCode → country.Code;
-- country.Capital names a city but is declared nowhere, so it must stay unlinked.
CREATE TABLE country (Code CHAR(3) NOT NULL PRIMARY KEY, Name CHAR(52) NOT NULL, Continent VARCHAR(20),
  Region CHAR(26), SurfaceArea DECIMAL(10,2), IndepYear SMALLINT, Population INT, LifeExpectancy DECIMAL(3,1),
  GNP DECIMAL(10,2), GNPOld DECIMAL(10,2), LocalName CHAR(45), GovernmentForm CHAR(45), HeadOfState CHAR(60),
  Capital INT, Code2 CHAR(2));
CREATE TABLE city (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, Name CHAR(35) NOT NULL, CountryCode CHAR(3) NOT NULL,
  District CHAR(20), Population INT, FOREIGN KEY (CountryCode) REFERENCES country (Code));
CREATE TABLE countrylanguage (CountryCode CHAR(3) NOT NULL, Language CHAR(30) NOT NULL, IsOfficial ENUM('T','F'),
  Percentage DECIMAL(4,1), PRIMARY KEY (CountryCode, Language), FOREIGN KEY (CountryCode) REFERENCES country (Code));
