-- A blog behind the prefix wp_ in the shape of WordPress: keys `ID`, `comment_ID`, role words in
-- front (comment_post_ID), trees by X_parent; WordPress declares no key, these are the links its
-- code follows (post_author names wp_users in no way a rule can read).
CREATE TABLE wp_users (ID BIGINT UNSIGNED NOT NULL PRIMARY KEY, user_login VARCHAR(60), user_pass VARCHAR(255),
  user_nicename VARCHAR(50), user_email VARCHAR(100), user_url VARCHAR(100), user_registered DATETIME, user_status INT,
  display_name VARCHAR(250));
CREATE TABLE wp_usermeta (umeta_id BIGINT UNSIGNED NOT NULL PRIMARY KEY, user_id BIGINT UNSIGNED NOT NULL,
  meta_key VARCHAR(255), meta_value LONGTEXT, FOREIGN KEY (user_id) REFERENCES wp_users (ID));
CREATE TABLE wp_posts (ID BIGINT UNSIGNED NOT NULL PRIMARY KEY, post_author BIGINT UNSIGNED NOT NULL, post_date DATETIME,
  post_content LONGTEXT, post_title TEXT, post_status VARCHAR(20), post_name VARCHAR(200), post_parent BIGINT UNSIGNED,
  guid VARCHAR(255), menu_order INT, post_type VARCHAR(20), comment_count BIGINT,
  FOREIGN KEY (post_author) REFERENCES wp_users (ID), FOREIGN KEY (post_parent) REFERENCES wp_posts (ID));
CREATE TABLE wp_postmeta (meta_id BIGINT UNSIGNED NOT NULL PRIMARY KEY, post_id BIGINT UNSIGNED NOT NULL,
  meta_key VARCHAR(255), meta_value LONGTEXT, FOREIGN KEY (post_id) REFERENCES wp_posts (ID));
CREATE TABLE wp_comments (comment_ID BIGINT UNSIGNED NOT NULL PRIMARY KEY, comment_post_ID BIGINT UNSIGNED NOT NULL,
  comment_author TINYTEXT, comment_author_email VARCHAR(100), comment_date DATETIME, comment_content TEXT,
  comment_approved VARCHAR(20), comment_type VARCHAR(20), comment_parent BIGINT UNSIGNED, user_id BIGINT UNSIGNED,
  FOREIGN KEY (comment_post_ID) REFERENCES wp_posts (ID), FOREIGN KEY (comment_parent) REFERENCES wp_comments (comment_ID),
  FOREIGN KEY (user_id) REFERENCES wp_users (ID));
CREATE TABLE wp_commentmeta (meta_id BIGINT UNSIGNED NOT NULL PRIMARY KEY, comment_id BIGINT UNSIGNED NOT NULL,
  meta_key VARCHAR(255), meta_value LONGTEXT, FOREIGN KEY (comment_id) REFERENCES wp_comments (comment_ID));
CREATE TABLE wp_terms (term_id BIGINT UNSIGNED NOT NULL PRIMARY KEY, name VARCHAR(200), slug VARCHAR(200), term_group BIGINT);
CREATE TABLE wp_termmeta (meta_id BIGINT UNSIGNED NOT NULL PRIMARY KEY, term_id BIGINT UNSIGNED NOT NULL,
  meta_key VARCHAR(255), meta_value LONGTEXT, FOREIGN KEY (term_id) REFERENCES wp_terms (term_id));
CREATE TABLE wp_term_taxonomy (term_taxonomy_id BIGINT UNSIGNED NOT NULL PRIMARY KEY, term_id BIGINT UNSIGNED NOT NULL,
  taxonomy VARCHAR(32), description LONGTEXT, parent BIGINT UNSIGNED, count BIGINT,
  FOREIGN KEY (term_id) REFERENCES wp_terms (term_id));
CREATE TABLE wp_term_relationships (object_id BIGINT UNSIGNED NOT NULL, term_taxonomy_id BIGINT UNSIGNED NOT NULL,
  term_order INT, PRIMARY KEY (object_id, term_taxonomy_id),
  FOREIGN KEY (term_taxonomy_id) REFERENCES wp_term_taxonomy (term_taxonomy_id));
CREATE TABLE wp_options (option_id BIGINT UNSIGNED NOT NULL PRIMARY KEY, option_name VARCHAR(191), option_value LONGTEXT,
  autoload VARCHAR(20));
