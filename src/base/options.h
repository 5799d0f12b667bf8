// The UCI option table: every setting is a text, converted by its reader when it is needed.
#pragma once

struct uci_option_t {
    const char* name;
    bool declared;
    const char* default_value; // empty for a button, which holds no value
    const char* type;
    const char* range;
    char* value;
};

void option_init();
uci_option_t* option_find(const char* name);
bool option_set(const char* name, const char* value);
const char* option_get(const char* name);
int option_get_int(const char* name);
// option_get_int limited to low..high. Values are stored unchecked: the readers bound them where
// a value further out changes nothing more, so that the arithmetic on it cannot overflow.
int option_get_int_bounded(const char* name, int low, int high);
bool option_get_bool(const char* name);
// The whole table, in the order "uci" lists it, ended by an entry without a name.
const uci_option_t* option_list();
