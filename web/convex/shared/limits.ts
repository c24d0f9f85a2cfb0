// Lengths that the server enforces and the forms hold to as people type.

/** Names of people, companies and spaces, and departments: characters after trimming. */
export const MAX_NAME = 60;

/** A loop's or the commons' purpose. */
export const MAX_SPACE_PURPOSE = 120;

/** The shortest password an account takes. */
export const MIN_PASSWORD = 8;

/** The longest password an account takes. */
export const MAX_PASSWORD = 256;

/** The longest e-mail address taken, as the mail standards allow. */
export const MAX_EMAIL = 254;

/** A profile photo's upload, in bytes: the picker checks before cropping, the server on attaching. */
export const MAX_PHOTO_BYTES = 5 * 1024 * 1024;
