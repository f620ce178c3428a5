/* A vendor utility library that lacks the property getter. */
int VendorUtilsVersion(void);
__attribute__((visibility("default"))) int VendorUtilsVersion(void)
{
    return 1;
}
