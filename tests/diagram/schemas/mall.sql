-- A shop behind the prefixes pms_ (goods), oms_ (orders) and ums_ (members), every key a bigint
-- `id`, in the shape of the open-source mall projects; no key declared in the original, these are
-- the links its code follows. product_sku_id points at pms_sku_stock, which no name says.
CREATE TABLE pms_brand (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(64), first_letter VARCHAR(8), sort INT,
  logo VARCHAR(255)) COMMENT '品牌表';
CREATE TABLE pms_product_category (id BIGINT NOT NULL PRIMARY KEY, parent_id BIGINT, name VARCHAR(64), level INT,
  product_count INT, FOREIGN KEY (parent_id) REFERENCES pms_product_category (id)) COMMENT '产品分类';
CREATE TABLE pms_product_attribute_category (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(64), attribute_count INT);
CREATE TABLE pms_product (id BIGINT NOT NULL PRIMARY KEY, brand_id BIGINT, product_category_id BIGINT,
  product_attribute_category_id BIGINT, name VARCHAR(200), pic VARCHAR(255), product_sn VARCHAR(64), price DECIMAL(10,2),
  stock INT, brand_name VARCHAR(255), product_category_name VARCHAR(255),
  FOREIGN KEY (brand_id) REFERENCES pms_brand (id), FOREIGN KEY (product_category_id) REFERENCES pms_product_category (id),
  FOREIGN KEY (product_attribute_category_id) REFERENCES pms_product_attribute_category (id)) COMMENT '商品信息';
CREATE TABLE pms_sku_stock (id BIGINT NOT NULL PRIMARY KEY, product_id BIGINT, sku_code VARCHAR(64), price DECIMAL(10,2),
  stock INT, FOREIGN KEY (product_id) REFERENCES pms_product (id)) COMMENT 'sku的库存';
CREATE TABLE pms_comment (id BIGINT NOT NULL PRIMARY KEY, product_id BIGINT, member_nick_name VARCHAR(255), star INT,
  content TEXT, FOREIGN KEY (product_id) REFERENCES pms_product (id)) COMMENT '商品评价表';
CREATE TABLE ums_member_level (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(100), growth_point INT) COMMENT '会员等级表';
CREATE TABLE ums_member (id BIGINT NOT NULL PRIMARY KEY, member_level_id BIGINT, username VARCHAR(64), phone VARCHAR(64),
  status INT, FOREIGN KEY (member_level_id) REFERENCES ums_member_level (id)) COMMENT '会员表';
CREATE TABLE ums_member_receive_address (id BIGINT NOT NULL PRIMARY KEY, member_id BIGINT, name VARCHAR(100),
  phone_number VARCHAR(64), FOREIGN KEY (member_id) REFERENCES ums_member (id)) COMMENT '会员收货地址表';
CREATE TABLE ums_admin (id BIGINT NOT NULL PRIMARY KEY, username VARCHAR(64), password VARCHAR(64), nick_name VARCHAR(200),
  status INT) COMMENT '后台用户表';
CREATE TABLE ums_role (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(100), admin_count INT, status INT) COMMENT '后台用户角色表';
CREATE TABLE ums_admin_role_relation (id BIGINT NOT NULL PRIMARY KEY, admin_id BIGINT, role_id BIGINT,
  FOREIGN KEY (admin_id) REFERENCES ums_admin (id), FOREIGN KEY (role_id) REFERENCES ums_role (id));
CREATE TABLE ums_admin_login_log (id BIGINT NOT NULL PRIMARY KEY, admin_id BIGINT, create_time DATETIME, ip VARCHAR(64),
  FOREIGN KEY (admin_id) REFERENCES ums_admin (id));
CREATE TABLE oms_order (id BIGINT NOT NULL PRIMARY KEY, member_id BIGINT, coupon_id BIGINT, order_sn VARCHAR(64),
  total_amount DECIMAL(10,2), status INT, FOREIGN KEY (member_id) REFERENCES ums_member (id)) COMMENT '订单表';
CREATE TABLE oms_order_item (id BIGINT NOT NULL PRIMARY KEY, order_id BIGINT, order_sn VARCHAR(64), product_id BIGINT,
  product_sku_id BIGINT, product_name VARCHAR(200), FOREIGN KEY (order_id) REFERENCES oms_order (id),
  FOREIGN KEY (product_id) REFERENCES pms_product (id), FOREIGN KEY (product_sku_id) REFERENCES pms_sku_stock (id))
  COMMENT '订单中所包含的商品';
CREATE TABLE oms_order_operate_history (id BIGINT NOT NULL PRIMARY KEY, order_id BIGINT, operate_man VARCHAR(100),
  FOREIGN KEY (order_id) REFERENCES oms_order (id));
CREATE TABLE oms_cart_item (id BIGINT NOT NULL PRIMARY KEY, product_id BIGINT, product_sku_id BIGINT, member_id BIGINT,
  quantity INT, FOREIGN KEY (product_id) REFERENCES pms_product (id), FOREIGN KEY (product_sku_id) REFERENCES pms_sku_stock (id),
  FOREIGN KEY (member_id) REFERENCES ums_member (id)) COMMENT '购物车表';
