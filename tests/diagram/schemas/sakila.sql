-- A DVD rental in the shape of the sakila sample: X_id keys, role words (original_language_id,
-- manager_staff_id), and film_text, a copy of film keyed by film_id that declares no key.
CREATE TABLE actor (actor_id SMALLINT UNSIGNED NOT NULL PRIMARY KEY, first_name VARCHAR(45), last_name VARCHAR(45),
  last_update TIMESTAMP);
CREATE TABLE country (country_id SMALLINT UNSIGNED NOT NULL PRIMARY KEY, country VARCHAR(50), last_update TIMESTAMP);
CREATE TABLE city (city_id SMALLINT UNSIGNED NOT NULL PRIMARY KEY, city VARCHAR(50), country_id SMALLINT UNSIGNED NOT NULL,
  last_update TIMESTAMP, FOREIGN KEY (country_id) REFERENCES country (country_id));
CREATE TABLE address (address_id SMALLINT UNSIGNED NOT NULL PRIMARY KEY, address VARCHAR(50), address2 VARCHAR(50),
  district VARCHAR(20), city_id SMALLINT UNSIGNED NOT NULL, postal_code VARCHAR(10), phone VARCHAR(20),
  last_update TIMESTAMP, FOREIGN KEY (city_id) REFERENCES city (city_id));
CREATE TABLE category (category_id TINYINT UNSIGNED NOT NULL PRIMARY KEY, name VARCHAR(25), last_update TIMESTAMP);
CREATE TABLE language (language_id TINYINT UNSIGNED NOT NULL PRIMARY KEY, name CHAR(20), last_update TIMESTAMP);
CREATE TABLE film (film_id SMALLINT UNSIGNED NOT NULL PRIMARY KEY, title VARCHAR(128), description TEXT, release_year YEAR,
  language_id TINYINT UNSIGNED NOT NULL, original_language_id TINYINT UNSIGNED, rental_duration TINYINT UNSIGNED,
  rental_rate DECIMAL(4,2), length SMALLINT UNSIGNED, replacement_cost DECIMAL(5,2),
  rating ENUM('G','PG','PG-13','R','NC-17'), special_features SET('Trailers','Commentaries'), last_update TIMESTAMP,
  FOREIGN KEY (language_id) REFERENCES language (language_id),
  FOREIGN KEY (original_language_id) REFERENCES language (language_id));
CREATE TABLE film_actor (actor_id SMALLINT UNSIGNED NOT NULL, film_id SMALLINT UNSIGNED NOT NULL, last_update TIMESTAMP,
  PRIMARY KEY (actor_id, film_id), FOREIGN KEY (actor_id) REFERENCES actor (actor_id),
  FOREIGN KEY (film_id) REFERENCES film (film_id));
CREATE TABLE film_category (film_id SMALLINT UNSIGNED NOT NULL, category_id TINYINT UNSIGNED NOT NULL,
  last_update TIMESTAMP, PRIMARY KEY (film_id, category_id), FOREIGN KEY (film_id) REFERENCES film (film_id),
  FOREIGN KEY (category_id) REFERENCES category (category_id));
CREATE TABLE film_text (film_id SMALLINT NOT NULL PRIMARY KEY, title VARCHAR(255), description TEXT);
CREATE TABLE staff (staff_id TINYINT UNSIGNED NOT NULL PRIMARY KEY, first_name VARCHAR(45), last_name VARCHAR(45),
  address_id SMALLINT UNSIGNED NOT NULL, picture BLOB, email VARCHAR(50), store_id TINYINT UNSIGNED NOT NULL,
  active BOOLEAN, username VARCHAR(16), password VARCHAR(40), last_update TIMESTAMP,
  FOREIGN KEY (address_id) REFERENCES address (address_id));
CREATE TABLE store (store_id TINYINT UNSIGNED NOT NULL PRIMARY KEY, manager_staff_id TINYINT UNSIGNED NOT NULL,
  address_id SMALLINT UNSIGNED NOT NULL, last_update TIMESTAMP, FOREIGN KEY (manager_staff_id) REFERENCES staff (staff_id),
  FOREIGN KEY (address_id) REFERENCES address (address_id));
ALTER TABLE staff ADD FOREIGN KEY (store_id) REFERENCES store (store_id);
CREATE TABLE customer (customer_id SMALLINT UNSIGNED NOT NULL PRIMARY KEY, store_id TINYINT UNSIGNED NOT NULL,
  first_name VARCHAR(45), last_name VARCHAR(45), email VARCHAR(50), address_id SMALLINT UNSIGNED NOT NULL,
  active BOOLEAN, create_date DATETIME, last_update TIMESTAMP, FOREIGN KEY (store_id) REFERENCES store (store_id),
  FOREIGN KEY (address_id) REFERENCES address (address_id));
CREATE TABLE inventory (inventory_id MEDIUMINT UNSIGNED NOT NULL PRIMARY KEY, film_id SMALLINT UNSIGNED NOT NULL,
  store_id TINYINT UNSIGNED NOT NULL, last_update TIMESTAMP, FOREIGN KEY (film_id) REFERENCES film (film_id),
  FOREIGN KEY (store_id) REFERENCES store (store_id));
CREATE TABLE rental (rental_id INT NOT NULL PRIMARY KEY, rental_date DATETIME, inventory_id MEDIUMINT UNSIGNED NOT NULL,
  customer_id SMALLINT UNSIGNED NOT NULL, return_date DATETIME, staff_id TINYINT UNSIGNED NOT NULL, last_update TIMESTAMP,
  FOREIGN KEY (inventory_id) REFERENCES inventory (inventory_id), FOREIGN KEY (customer_id) REFERENCES customer (customer_id),
  FOREIGN KEY (staff_id) REFERENCES staff (staff_id));
CREATE TABLE payment (payment_id SMALLINT UNSIGNED NOT NULL PRIMARY KEY, customer_id SMALLINT UNSIGNED NOT NULL,
  staff_id TINYINT UNSIGNED NOT NULL, rental_id INT, amount DECIMAL(5,2), payment_date DATETIME, last_update TIMESTAMP,
  FOREIGN KEY (customer_id) REFERENCES customer (customer_id), FOREIGN KEY (staff_id) REFERENCES staff (staff_id),
  FOREIGN KEY (rental_id) REFERENCES rental (rental_id));
