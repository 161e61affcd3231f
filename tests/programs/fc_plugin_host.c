/* Links a library known to load plugins, found through its RUNPATH. */
int fake_plugin_host(void);

int main(void) { return fake_plugin_host(); }
