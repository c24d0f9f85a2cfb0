/**
 * The start page's first script in the desktop window. With no session stored (the auth client
 * keeps its token under keys with this prefix) and no sign-in code in the address, the window goes
 * straight to sign-in before the home page's scripts run: otherwise it would load and run them only
 * to learn it is signed out, and keep what they left behind for as long as the sign-in page stays
 * open. Any doubt (storage unreadable, a session for any backend) leaves it to the page's gate.
 */
export const SESSION_KEY_PREFIX = "__convexAuthJWT_";

export const signedOutStartScript =
  `try{var s=window.localStorage,k=false;` +
  `for(var i=0;i<s.length;i++)if(String(s.key(i)).indexOf(${JSON.stringify(SESSION_KEY_PREFIX)})===0)k=true;` +
  `if(!k&&!new URLSearchParams(location.search).has("code"))location.replace("/signin")}catch(e){}`;
