-- A model-car shop in camelCase, in the shape of the classicmodels sample: keys customerNumber,
-- officeCode, productCode; a sales rep column that ends in the employees' key.
CREATE TABLE productlines (productLine VARCHAR(50) NOT NULL PRIMARY KEY, textDescription VARCHAR(4000),
  htmlDescription MEDIUMTEXT, image MEDIUMBLOB);
CREATE TABLE products (productCode VARCHAR(15) NOT NULL PRIMARY KEY, productName VARCHAR(70) NOT NULL,
  productLine VARCHAR(50) NOT NULL, productScale VARCHAR(10), productVendor VARCHAR(50), productDescription TEXT,
  quantityInStock SMALLINT, buyPrice DECIMAL(10,2), MSRP DECIMAL(10,2),
  FOREIGN KEY (productLine) REFERENCES productlines (productLine));
CREATE TABLE offices (officeCode VARCHAR(10) NOT NULL PRIMARY KEY, city VARCHAR(50), phone VARCHAR(50),
  addressLine1 VARCHAR(50), addressLine2 VARCHAR(50), state VARCHAR(50), country VARCHAR(50), postalCode VARCHAR(15),
  territory VARCHAR(10));
CREATE TABLE employees (employeeNumber INT NOT NULL PRIMARY KEY, lastName VARCHAR(50), firstName VARCHAR(50),
  extension VARCHAR(10), email VARCHAR(100), officeCode VARCHAR(10) NOT NULL, reportsTo INT, jobTitle VARCHAR(50),
  FOREIGN KEY (reportsTo) REFERENCES employees (employeeNumber), FOREIGN KEY (officeCode) REFERENCES offices (officeCode));
CREATE TABLE customers (customerNumber INT NOT NULL PRIMARY KEY, customerName VARCHAR(50), contactLastName VARCHAR(50),
  contactFirstName VARCHAR(50), phone VARCHAR(50), addressLine1 VARCHAR(50), addressLine2 VARCHAR(50), city VARCHAR(50),
  state VARCHAR(50), postalCode VARCHAR(15), country VARCHAR(50), salesRepEmployeeNumber INT, creditLimit DECIMAL(10,2),
  FOREIGN KEY (salesRepEmployeeNumber) REFERENCES employees (employeeNumber));
CREATE TABLE payments (customerNumber INT NOT NULL, checkNumber VARCHAR(50) NOT NULL, paymentDate DATE,
  amount DECIMAL(10,2), PRIMARY KEY (customerNumber, checkNumber),
  FOREIGN KEY (customerNumber) REFERENCES customers (customerNumber));
CREATE TABLE orders (orderNumber INT NOT NULL PRIMARY KEY, orderDate DATE, requiredDate DATE, shippedDate DATE,
  status VARCHAR(15), comments TEXT, customerNumber INT NOT NULL,
  FOREIGN KEY (customerNumber) REFERENCES customers (customerNumber));
CREATE TABLE orderdetails (orderNumber INT NOT NULL, productCode VARCHAR(15) NOT NULL, quantityOrdered INT,
  priceEach DECIMAL(10,2), orderLineNumber SMALLINT, PRIMARY KEY (orderNumber, productCode),
  FOREIGN KEY (orderNumber) REFERENCES orders (orderNumber), FOREIGN KEY (productCode) REFERENCES products (productCode));
