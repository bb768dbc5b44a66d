#pragma once
class QLineEdit;

// An address field that fills its port field from a "host:port" pasted or
// typed into it ("srv01:3390", "[2001:db8::5]:3390"), and gives the port field
// back what it held once the address carries no port again.
void link_port_to_address(QLineEdit* address, QLineEdit* port);
