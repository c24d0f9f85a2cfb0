// Lengths that the server enforces and the forms hold to as people type.

/** Names of people and companies, and departments: characters after trimming. */
export const MAX_NAME = 60;
