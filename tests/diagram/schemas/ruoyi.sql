-- An admin system behind the prefix sys_ in the shape Chinese teams run (RuoYi and its kin): keys
-- named dept_id/user_id, trees by parent_id, link tables; such schemas declare no key, so these
-- are the links their code follows. sys_dict_data.dict_type joins on a unique name, not a key.
CREATE TABLE sys_dept (dept_id BIGINT NOT NULL PRIMARY KEY, parent_id BIGINT, ancestors VARCHAR(50), dept_name VARCHAR(30),
  order_num INT, leader VARCHAR(20), phone VARCHAR(11), email VARCHAR(50), status CHAR(1), del_flag CHAR(1),
  create_by VARCHAR(64), create_time DATETIME, FOREIGN KEY (parent_id) REFERENCES sys_dept (dept_id)) COMMENT '部门表';
CREATE TABLE sys_user (user_id BIGINT NOT NULL PRIMARY KEY, dept_id BIGINT, user_name VARCHAR(30), nick_name VARCHAR(30),
  user_type VARCHAR(2), email VARCHAR(50), phonenumber VARCHAR(11), sex CHAR(1), avatar VARCHAR(100),
  password VARCHAR(100), status CHAR(1), login_ip VARCHAR(128), FOREIGN KEY (dept_id) REFERENCES sys_dept (dept_id))
  COMMENT '用户信息表';
CREATE TABLE sys_post (post_id BIGINT NOT NULL PRIMARY KEY, post_code VARCHAR(64), post_name VARCHAR(50), post_sort INT,
  status CHAR(1)) COMMENT '岗位信息表';
CREATE TABLE sys_role (role_id BIGINT NOT NULL PRIMARY KEY, role_name VARCHAR(30), role_key VARCHAR(100), role_sort INT,
  data_scope CHAR(1), status CHAR(1)) COMMENT '角色信息表';
CREATE TABLE sys_menu (menu_id BIGINT NOT NULL PRIMARY KEY, menu_name VARCHAR(50), parent_id BIGINT, order_num INT,
  path VARCHAR(200), component VARCHAR(255), perms VARCHAR(100), icon VARCHAR(100),
  FOREIGN KEY (parent_id) REFERENCES sys_menu (menu_id)) COMMENT '菜单权限表';
CREATE TABLE sys_user_role (user_id BIGINT NOT NULL, role_id BIGINT NOT NULL, PRIMARY KEY (user_id, role_id),
  FOREIGN KEY (user_id) REFERENCES sys_user (user_id), FOREIGN KEY (role_id) REFERENCES sys_role (role_id));
CREATE TABLE sys_role_menu (role_id BIGINT NOT NULL, menu_id BIGINT NOT NULL, PRIMARY KEY (role_id, menu_id),
  FOREIGN KEY (role_id) REFERENCES sys_role (role_id), FOREIGN KEY (menu_id) REFERENCES sys_menu (menu_id));
CREATE TABLE sys_role_dept (role_id BIGINT NOT NULL, dept_id BIGINT NOT NULL, PRIMARY KEY (role_id, dept_id),
  FOREIGN KEY (role_id) REFERENCES sys_role (role_id), FOREIGN KEY (dept_id) REFERENCES sys_dept (dept_id));
CREATE TABLE sys_user_post (user_id BIGINT NOT NULL, post_id BIGINT NOT NULL, PRIMARY KEY (user_id, post_id),
  FOREIGN KEY (user_id) REFERENCES sys_user (user_id), FOREIGN KEY (post_id) REFERENCES sys_post (post_id));
CREATE TABLE sys_oper_log (oper_id BIGINT NOT NULL PRIMARY KEY, title VARCHAR(50), business_type INT, method VARCHAR(100),
  request_method VARCHAR(10), operator_type INT, oper_name VARCHAR(50), dept_name VARCHAR(50), oper_url VARCHAR(255),
  oper_ip VARCHAR(128), status INT, oper_time DATETIME);
CREATE TABLE sys_dict_type (dict_id BIGINT NOT NULL PRIMARY KEY, dict_name VARCHAR(100), dict_type VARCHAR(100) UNIQUE,
  status CHAR(1));
CREATE TABLE sys_dict_data (dict_code BIGINT NOT NULL PRIMARY KEY, dict_sort INT, dict_label VARCHAR(100),
  dict_value VARCHAR(100), dict_type VARCHAR(100), css_class VARCHAR(100), is_default CHAR(1), status CHAR(1));
CREATE TABLE sys_config (config_id INT NOT NULL PRIMARY KEY, config_name VARCHAR(100), config_key VARCHAR(100),
  config_value VARCHAR(500), config_type CHAR(1));
CREATE TABLE sys_notice (notice_id INT NOT NULL PRIMARY KEY, notice_title VARCHAR(50), notice_type CHAR(1),
  notice_content LONGBLOB, status CHAR(1));
CREATE TABLE sys_logininfor (info_id BIGINT NOT NULL PRIMARY KEY, user_name VARCHAR(50), ipaddr VARCHAR(128),
  login_location VARCHAR(255), browser VARCHAR(50), os VARCHAR(50), status CHAR(1), msg VARCHAR(255), login_time DATETIME);
CREATE TABLE sys_job (job_id BIGINT NOT NULL, job_name VARCHAR(64) NOT NULL, job_group VARCHAR(64) NOT NULL,
  invoke_target VARCHAR(500), cron_expression VARCHAR(255), status CHAR(1), PRIMARY KEY (job_id, job_name, job_group));
CREATE TABLE sys_job_log (job_log_id BIGINT NOT NULL PRIMARY KEY, job_name VARCHAR(64), job_group VARCHAR(64),
  invoke_target VARCHAR(500), job_message VARCHAR(500), status CHAR(1), exception_info VARCHAR(2000), create_time DATETIME);
