-- The demo's sample database: a small online shop, written for Zorlin's demo. Twelve tables with
-- Chinese table and column comments, primary, unique and ordinary keys, defaults of every kind,
-- and one view (listed in its own group with its columns). A few foreign keys are declared (one of
-- them self-referencing); the other links are left undeclared, as in many real schemas, for Zorlin
-- to infer from the column names (product_id → products) or for the user to add by hand.
DROP DATABASE IF EXISTS shop;
CREATE DATABASE shop CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE shop;

CREATE TABLE customers (
  id            INT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '客户编号',
  login_name    VARCHAR(40)  NOT NULL COMMENT '登录名，全站唯一',
  real_name     VARCHAR(40)  NULL DEFAULT NULL COMMENT '真实姓名',
  mobile        CHAR(11)     NOT NULL DEFAULT '' COMMENT '手机号码',
  email         VARCHAR(100) NULL COMMENT '电子邮箱',
  gender        ENUM('未知','男','女') NOT NULL DEFAULT '未知' COMMENT '性别',
  birthday      DATE         NULL COMMENT '生日',
  level         TINYINT      NOT NULL DEFAULT 1 COMMENT '会员等级：1普通 2白银 3黄金',
  points        INT          NOT NULL DEFAULT 0 COMMENT '积分余额',
  created_at    DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP COMMENT '注册时间',
  updated_at    TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP COMMENT '最后修改时间',
  PRIMARY KEY (id),
  UNIQUE KEY uk_customers_login (login_name),
  KEY ix_customers_mobile (mobile)
) ENGINE=InnoDB COMMENT='客户';

CREATE TABLE customer_addresses (
  id            INT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '地址编号',
  customer_id   INT UNSIGNED NOT NULL COMMENT '所属客户',
  receiver      VARCHAR(40)  NOT NULL COMMENT '收货人',
  phone         VARCHAR(20)  NOT NULL COMMENT '联系电话',
  province      VARCHAR(20)  NOT NULL COMMENT '省份',
  city          VARCHAR(20)  NOT NULL COMMENT '城市',
  detail        VARCHAR(200) NOT NULL COMMENT '详细地址',
  zip_code      CHAR(6)      NULL COMMENT '邮政编码',
  is_default    TINYINT(1)   NOT NULL DEFAULT 0 COMMENT '是否默认地址',
  PRIMARY KEY (id),
  KEY ix_addresses_customer (customer_id),
  CONSTRAINT fk_addresses_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
) ENGINE=InnoDB COMMENT='客户收货地址';

CREATE TABLE categories (
  id            SMALLINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '分类编号',
  parent_id     SMALLINT UNSIGNED NULL COMMENT '上级分类，空为顶级',
  name          VARCHAR(40)  NOT NULL COMMENT '分类名称',
  sort_order    INT          NOT NULL DEFAULT 100 COMMENT '排序号，小的在前',
  visible       TINYINT(1)   NOT NULL DEFAULT 1 COMMENT '是否显示',
  PRIMARY KEY (id),
  UNIQUE KEY uk_categories_name (parent_id, name),
  CONSTRAINT fk_categories_parent FOREIGN KEY (parent_id) REFERENCES categories (id)
) ENGINE=InnoDB COMMENT='商品分类';

CREATE TABLE suppliers (
  id            INT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '供应商编号',
  name          VARCHAR(100) NOT NULL COMMENT '供应商名称',
  contact       VARCHAR(40)  NULL COMMENT '联系人',
  phone         VARCHAR(20)  NULL COMMENT '联系电话',
  address       VARCHAR(200) NULL COMMENT '地址',
  remark        TEXT         NULL COMMENT '备注',
  PRIMARY KEY (id)
) ENGINE=InnoDB COMMENT='供应商';

CREATE TABLE products (
  id            INT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '商品编号',
  sku           VARCHAR(32)  NOT NULL COMMENT '商品货号',
  name          VARCHAR(100) NOT NULL COMMENT '商品名称',
  category_id   SMALLINT UNSIGNED NOT NULL COMMENT '所属分类',
  supplier_id   INT UNSIGNED NULL COMMENT '供应商',
  price         DECIMAL(10,2) NOT NULL DEFAULT 0.00 COMMENT '销售价（元）',
  cost          DECIMAL(10,2) NULL COMMENT '成本价（元）',
  unit          VARCHAR(10)  NOT NULL DEFAULT '件' COMMENT '计量单位',
  weight_kg     DECIMAL(8,3) NULL COMMENT '重量（千克）',
  status        ENUM('draft','on_sale','off_sale') NOT NULL DEFAULT 'draft' COMMENT '状态：草稿、在售、下架',
  description   TEXT         NULL COMMENT '商品描述',
  created_at    DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP COMMENT '上架时间',
  PRIMARY KEY (id),
  UNIQUE KEY uk_products_sku (sku),
  KEY ix_products_category (category_id),
  KEY ix_products_name (name),
  CONSTRAINT fk_products_category FOREIGN KEY (category_id) REFERENCES categories (id)
) ENGINE=InnoDB COMMENT='商品';

CREATE TABLE inventory (
  product_id    INT UNSIGNED NOT NULL COMMENT '商品编号',
  warehouse     VARCHAR(20)  NOT NULL DEFAULT '总仓' COMMENT '仓库',
  quantity      INT          NOT NULL DEFAULT 0 COMMENT '库存数量',
  locked        INT          NOT NULL DEFAULT 0 COMMENT '已锁定数量（未付款订单占用）',
  safety_stock  INT          NOT NULL DEFAULT 10 COMMENT '安全库存',
  updated_at    TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP COMMENT '更新时间',
  PRIMARY KEY (product_id, warehouse)
) ENGINE=InnoDB COMMENT='库存';

CREATE TABLE coupons (
  id            INT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '优惠券编号',
  code          VARCHAR(20)  NOT NULL COMMENT '券码',
  title         VARCHAR(60)  NOT NULL COMMENT '名称',
  discount      DECIMAL(10,2) NOT NULL COMMENT '优惠金额（元）',
  min_amount    DECIMAL(10,2) NOT NULL DEFAULT 0.00 COMMENT '使用门槛（元）',
  valid_from    DATETIME     NOT NULL COMMENT '生效时间',
  valid_to      DATETIME     NOT NULL COMMENT '失效时间',
  note          VARCHAR(100) NOT NULL DEFAULT '限"新客"使用，不可叠加' COMMENT '使用说明',
  PRIMARY KEY (id),
  UNIQUE KEY uk_coupons_code (code)
) ENGINE=InnoDB COMMENT='优惠券';

CREATE TABLE orders (
  id            BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '订单编号',
  order_no      CHAR(20)     NOT NULL COMMENT '订单号，对客户展示',
  customer_id   INT UNSIGNED NOT NULL COMMENT '下单客户',
  address_id    INT UNSIGNED NULL COMMENT '收货地址',
  coupon_id     INT UNSIGNED NULL COMMENT '使用的优惠券',
  total_amount  DECIMAL(12,2) NOT NULL DEFAULT 0.00 COMMENT '商品总额（元）',
  freight       DECIMAL(8,2) NOT NULL DEFAULT 0.00 COMMENT '运费（元）',
  pay_amount    DECIMAL(12,2) NOT NULL DEFAULT 0.00 COMMENT '应付金额（元）',
  status        ENUM('待付款','已付款','已发货','已完成','已取消') NOT NULL DEFAULT '待付款' COMMENT '订单状态',
  buyer_note    VARCHAR(200) NOT NULL DEFAULT '' COMMENT '买家留言',
  created_at    DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP COMMENT '下单时间',
  paid_at       DATETIME     NULL DEFAULT NULL COMMENT '付款时间',
  PRIMARY KEY (id),
  UNIQUE KEY uk_orders_no (order_no),
  KEY ix_orders_customer (customer_id, created_at),
  KEY ix_orders_status (status),
  CONSTRAINT fk_orders_customer FOREIGN KEY (customer_id) REFERENCES customers (id)
) ENGINE=InnoDB COMMENT='订单';

CREATE TABLE order_items (
  id            BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '明细编号',
  order_id      BIGINT UNSIGNED NOT NULL COMMENT '所属订单',
  product_id    INT UNSIGNED NOT NULL COMMENT '商品',
  product_name  VARCHAR(100) NOT NULL COMMENT '下单时的商品名称',
  unit_price    DECIMAL(10,2) NOT NULL COMMENT '成交单价（元）',
  quantity      INT          NOT NULL DEFAULT 1 COMMENT '数量',
  PRIMARY KEY (id),
  KEY ix_items_order (order_id),
  KEY ix_items_product (product_id),
  CONSTRAINT fk_items_order FOREIGN KEY (order_id) REFERENCES orders (id)
) ENGINE=InnoDB COMMENT='订单明细';

CREATE TABLE payments (
  id            BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '支付流水号',
  order_id      BIGINT UNSIGNED NOT NULL COMMENT '订单',
  channel       ENUM('支付宝','微信支付','银行卡') NOT NULL COMMENT '支付渠道',
  amount        DECIMAL(12,2) NOT NULL COMMENT '支付金额（元）',
  trade_no      VARCHAR(64)  NULL COMMENT '渠道交易号',
  succeeded     TINYINT(1)   NOT NULL DEFAULT 0 COMMENT '是否成功',
  created_at    DATETIME(3)  NOT NULL DEFAULT CURRENT_TIMESTAMP(3) COMMENT '发起时间，精确到毫秒',
  PRIMARY KEY (id),
  UNIQUE KEY uk_payments_trade (channel, trade_no),
  KEY ix_payments_order (order_id)
) ENGINE=InnoDB COMMENT='支付记录';

CREATE TABLE shipments (
  id            BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '发货单号',
  order_id      BIGINT UNSIGNED NOT NULL COMMENT '订单',
  carrier       VARCHAR(20)  NOT NULL DEFAULT '顺丰' COMMENT '承运快递',
  tracking_no   VARCHAR(40)  NULL COMMENT '运单号',
  shipped_at    DATETIME     NULL COMMENT '发货时间',
  received_at   DATETIME     NULL COMMENT '签收时间',
  PRIMARY KEY (id),
  KEY ix_shipments_order (order_id)
) ENGINE=InnoDB COMMENT='发货记录';

CREATE TABLE reviews (
  id            BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '评价编号',
  product_id    INT UNSIGNED NOT NULL COMMENT '商品',
  customer_id   INT UNSIGNED NOT NULL COMMENT '评价人',
  rating        TINYINT      NOT NULL DEFAULT 5 COMMENT '评分 1~5',
  content       VARCHAR(1000) NOT NULL DEFAULT '' COMMENT '评价内容',
  anonymous     TINYINT(1)   NOT NULL DEFAULT 0 COMMENT '是否匿名',
  created_at    DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP COMMENT '评价时间',
  PRIMARY KEY (id),
  KEY ix_reviews_product (product_id, rating),
  CONSTRAINT fk_reviews_product FOREIGN KEY (product_id) REFERENCES products (id)
) ENGINE=InnoDB COMMENT='商品评价';

CREATE VIEW v_order_summary AS
  SELECT o.order_no, c.login_name, o.pay_amount, o.status, o.created_at
  FROM orders o JOIN customers c ON c.id = o.customer_id;

INSERT INTO categories (id, parent_id, name, sort_order) VALUES (1, NULL, '食品', 10), (2, 1, '茶叶', 20), (3, NULL, '文具', 30);
INSERT INTO products (sku, name, category_id, price, unit, status) VALUES
  ('TEA-001', '西湖龙井 250g', 2, 168.00, '盒', 'on_sale'),
  ('PEN-001', '中性笔 0.5mm 黑色', 3, 2.50, '支', 'on_sale');
