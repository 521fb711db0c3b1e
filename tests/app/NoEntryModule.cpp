// A loadable library without the window module's entry, for tst_entry.
extern "C" __attribute__((visibility("default"))) int vennacor_other_entry()
{
    return 0;
}
