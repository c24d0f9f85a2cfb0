// The app build: tokens in local storage, native-bridge parts on, web-only extras off.
export const IS_APP = true;
